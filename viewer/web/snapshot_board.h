#pragma once
// The hand-over between the refresh cycle and the web server: the cycle pins
// up each finished pass (picture and report) and goes on; the server reads
// only the latest one. Publishing swaps one pointer under a lock that nobody
// holds for longer than that, so a pass never waits for a web client.

#include "viewer/web/pass_report.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>

namespace kvt::viewer::web {

//! One finished pass as the web side shows it. Immutable once published.
struct WebSnapshot {
    PassReport report;
    QImage picture;  //!< the pass's picture (shared with the window, never changed)
};

//! Thread-safe: Publish from the refresh thread, Latest from the web thread.
class SnapshotBoard {
public:
    //! Makes snapshot the latest one and then tells the listener, if any.
    void Publish(std::shared_ptr<const WebSnapshot> snapshot);
    //! The latest snapshot; null before the first Publish.
    std::shared_ptr<const WebSnapshot> Latest() const;
    //! Called after every Publish, on the publishing thread, with the board's
    //! lock held (so that it never runs after it has been replaced): it must
    //! only post a note to another thread, never wait. Empty: nobody listens.
    void SetListener(std::function<void()> listener);

private:
    mutable std::mutex lock_;
    std::shared_ptr<const WebSnapshot> latest_;
    std::function<void()> listener_;
};

}  // namespace kvt::viewer::web
