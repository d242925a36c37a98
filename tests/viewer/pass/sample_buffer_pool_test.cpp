// The pool that bounds the channel windows a pass holds at a time.
#include "viewer/pass/sample_buffer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kvt::viewer {
namespace {

TEST(SampleBufferPool, LendsAtMostItsLimitAndReusesGivenBuffers) {
    SampleBufferPool pool(2);
    std::vector<float> a = pool.Acquire(1000);
    std::vector<float> b = pool.Acquire(500);
    EXPECT_EQ(a.size(), 1000u);
    EXPECT_EQ(b.size(), 500u);
    const std::size_t made = pool.CapacityBytes();

    std::atomic<bool> taken{false};
    std::thread third([&] {
        std::vector<float> c = pool.Acquire(800);
        taken = true;
        pool.Release(std::move(c));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());  // both buffers are out
    pool.Release(std::move(a));
    third.join();
    EXPECT_TRUE(taken.load());
    // The third holder got the first buffer back (large enough): nothing new made.
    EXPECT_EQ(pool.CapacityBytes(), made);
    pool.Release(std::move(b));
}

// A loan gives its buffer back however it ends: returned, moved on, or
// dropped while an exception unwinds.
TEST(PooledSamples, GivesTheBufferBackOnceHoweverItEnds) {
    SampleBufferPool pool(1);
    {
        PooledSamples loan(pool, 10);
        PooledSamples moved(std::move(loan));
        loan.Release();  // the moved-from loan holds nothing
        EXPECT_EQ(moved.samples().size(), 10u);
    }
    try {
        PooledSamples loan(pool, 10);
        throw std::runtime_error("a failed channel");
    } catch (const std::runtime_error&) {
    }
    PooledSamples again(pool, 20);  // would wait for ever if a buffer were still out
    again.Release();
    again.Release();
    PooledSamples last(pool, 5);
    last = PooledSamples();  // assigning over a loan ends it
    PooledSamples after(pool, 5);
    EXPECT_EQ(after.samples().size(), 5u);
}

}  // namespace
}  // namespace kvt::viewer
