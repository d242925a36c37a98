#pragma once
// Calls queued for another thread's event loop, handed over so that race
// checkers see the hand-over.
//
// Qt's queue hands a queued call over under a lock of its own inside Qt, which
// ThreadSanitizer cannot see (Qt is not built for it): the call object the
// posting thread built would look like it is read unordered. One process-wide
// lock is held while the call is built and queued, and taken by the call before
// it reads anything it carries. The queued call is never waited for while the
// lock is held; calls are a few per second.

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace kvt {

//! The lock of every hand-over (see above).
std::mutex& QueuedCallHandOverLock();

//! Queues fn() on the thread of target (Qt::QueuedConnection); never waits.
//! Nothing runs when target is gone before the call is delivered.
template <typename Fn>
void PostQueuedCall(QObject* target, Fn fn) {
    std::lock_guard<std::mutex> queueing(QueuedCallHandOverLock());
    QMetaObject::invokeMethod(
        target,
        [fn = std::move(fn)]() mutable {
            { std::lock_guard<std::mutex> handedOver(QueuedCallHandOverLock()); }
            fn();
        },
        Qt::QueuedConnection);
}

}  // namespace kvt
