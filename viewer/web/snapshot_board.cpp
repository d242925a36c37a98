#include "viewer/web/snapshot_board.h"

namespace kvt::viewer::web {

void SnapshotBoard::Publish(std::shared_ptr<const WebSnapshot> snapshot) {
    std::shared_ptr<const WebSnapshot> previous;
    std::lock_guard<std::mutex> guard(lock_);
    previous = std::move(latest_);  // released after the lock, below, if this was the last user
    latest_ = std::move(snapshot);
    if (listener_) listener_();
}

std::shared_ptr<const WebSnapshot> SnapshotBoard::Latest() const {
    std::lock_guard<std::mutex> guard(lock_);
    return latest_;
}

void SnapshotBoard::SetListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(lock_);
    listener_ = std::move(listener);
}

}  // namespace kvt::viewer::web
