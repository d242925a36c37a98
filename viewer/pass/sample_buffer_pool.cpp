#include "viewer/pass/sample_buffer_pool.h"

namespace kvt::viewer {

std::vector<float> SampleBufferPool::Acquire(std::size_t n) {
    std::vector<float> buffer;
    {
        std::unique_lock<std::mutex> g(lock_);
        released_.wait(g, [&] { return out_ < limit_; });
        ++out_;
        if (!free_.empty()) {
            buffer = std::move(free_.back());
            free_.pop_back();
        }
    }
    try {
        const std::size_t before = buffer.capacity();
        buffer.resize(n);
        if (buffer.capacity() != before) {
            std::lock_guard<std::mutex> g(lock_);
            madeBytes_ += (buffer.capacity() - before) * sizeof(float);
        }
    } catch (...) {
        Release(std::move(buffer));
        throw;
    }
    return buffer;
}

void SampleBufferPool::Release(std::vector<float> buffer) noexcept {
    {
        std::lock_guard<std::mutex> g(lock_);
        --out_;
        // The pool never holds more buffers than it lends, so a full one
        // means the buffer came from elsewhere: its memory just goes.
        if (free_.size() < limit_) {
            try {
                free_.push_back(std::move(buffer));
            } catch (...) {
            }
        }
    }
    released_.notify_one();
}

std::size_t SampleBufferPool::CapacityBytes() const {
    std::lock_guard<std::mutex> g(lock_);
    return madeBytes_;
}

}  // namespace kvt::viewer
