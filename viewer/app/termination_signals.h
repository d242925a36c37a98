#pragma once
// SIGTERM and SIGINT turned into a call on the user-interface thread: the handler only writes
// to a pipe, and the call (close the window, end the event loop) happens there. The previous
// handlers come back when the object goes.

#include <csignal>
#include <functional>

class QObject;

namespace kvt::viewer {

class OnTerminationSignals {
public:
    //! onSignal runs on context's thread when either signal arrives.
    OnTerminationSignals(QObject* context, std::function<void()> onSignal);
    ~OnTerminationSignals();
    OnTerminationSignals(const OnTerminationSignals&) = delete;
    OnTerminationSignals& operator=(const OnTerminationSignals&) = delete;

private:
    bool installed_ = false;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

}  // namespace kvt::viewer
