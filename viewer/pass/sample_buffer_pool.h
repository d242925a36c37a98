#pragma once
// The sample buffers a redraw pass reads channel windows into. The pool bounds
// the memory of a pass: a channel's window is read into a buffer from the
// pool, handed to its trace task and given back when the task is done, so a
// pass never holds more windows than the pool lends out, however many
// channels it draws.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace kvt::viewer {

//! Sample buffers lent out to at most `limit` holders at a time. Thread-safe.
class SampleBufferPool {
public:
    explicit SampleBufferPool(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}
    //! A buffer of n samples (contents left from its last use). Blocks while
    //! `limit` buffers are out. Throws std::bad_alloc.
    std::vector<float> Acquire(std::size_t n);
    //! Takes back a buffer lent by Acquire; its memory serves the next Acquire.
    void Release(std::vector<float> buffer) noexcept;
    //! Bytes of all buffers made so far (lent or in the pool).
    std::size_t CapacityBytes() const;
    //! The most buffers lent out at a time.
    std::size_t limit() const noexcept { return limit_; }

private:
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<std::vector<float>> free_;
    std::size_t out_ = 0;
    std::size_t limit_;
    std::size_t madeBytes_ = 0;
};

//! A buffer lent by a pool, given back when this holder ends (also when an
//! exception unwinds past it), so a failed channel never keeps a window from
//! the channels after it.
class PooledSamples {
public:
    PooledSamples() = default;
    //! Acquires a buffer of n samples from pool (see SampleBufferPool::Acquire).
    PooledSamples(SampleBufferPool& pool, std::size_t n) : buffer_(pool.Acquire(n)), pool_(&pool) {}
    ~PooledSamples() { Release(); }
    PooledSamples(PooledSamples&& other) noexcept
        : buffer_(std::move(other.buffer_)), pool_(other.pool_) {
        other.pool_ = nullptr;
    }
    PooledSamples& operator=(PooledSamples&& other) noexcept {
        if (this != &other) {
            Release();
            buffer_ = std::move(other.buffer_);
            pool_ = other.pool_;
            other.pool_ = nullptr;
        }
        return *this;
    }
    PooledSamples(const PooledSamples&) = delete;
    PooledSamples& operator=(const PooledSamples&) = delete;

    std::vector<float>& samples() noexcept { return buffer_; }
    //! Gives the buffer back now (nothing when nothing is held).
    void Release() noexcept {
        if (pool_ != nullptr) pool_->Release(std::move(buffer_));
        pool_ = nullptr;
    }

private:
    std::vector<float> buffer_;
    SampleBufferPool* pool_ = nullptr;
};

}  // namespace kvt::viewer
