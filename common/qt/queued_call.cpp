/*
 * Defines the one process-wide mutex that every queued-call hand-over locks.
 */
#include "common/qt/queued_call.h"

namespace kvt {

std::mutex& QueuedCallHandOverLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace kvt
