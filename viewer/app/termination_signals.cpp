/*
 * Installs SIGTERM and SIGINT handlers that write one byte to a shared non-blocking pipe; a
 * QSocketNotifier owned by the context drains the pipe and calls onSignal on the context's thread.
 */
#include "viewer/app/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kvt::viewer {
namespace {

int terminationPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationPipe[1], &byte, 1);
}

}  // namespace

OnTerminationSignals::OnTerminationSignals(QObject* context, std::function<void()> onSignal) {
    // The pipe is created once per process and reused by later objects; if pipe2 fails, no handler
    // is installed and installed_ stays false.
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [onSignal = std::move(onSignal)] {
                         char buffer[16];
                         // Drains every pending byte, so several signals that arrive before the
                         // notifier fires lead to one onSignal call.
                         while (::read(terminationPipe[0], buffer, sizeof buffer) > 0) {
                         }
                         onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGTERM, &action, &previousTerm_) == 0 &&
                 ::sigaction(SIGINT, &action, &previousInt_) == 0;
}

OnTerminationSignals::~OnTerminationSignals() {
    if (!installed_) return;
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
}

}  // namespace kvt::viewer
