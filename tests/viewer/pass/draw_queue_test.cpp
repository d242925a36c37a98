// The queue that draws a pass's operations in order, waiting for a trace
// only where the next operation needs it, with trace tasks on workers.
#include "viewer/pass/draw_queue.h"

#include "viewer/pass/sample_buffer_pool.h"
#include "viewer/pass/trace_task.h"
#include "viewer/pass/worker_pool.h"
#include "viewer/render/trace_canvas.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvt::viewer {
namespace {

class DrawQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test_pass_workers";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);  // lives until the process ends
        }
    }
};

TEST_F(DrawQueueTest, DrawsInOrderAndWaitsOnlyWhereItMust) {
    TraceCanvas canvas(100, 50, 1, MakeDisplayFont(QStringLiteral("Courier new"), 12));
    double drawSeconds = 0;
    DrawQueue queue(canvas, &drawSeconds);
    std::vector<std::string> order;
    auto first = std::make_shared<TraceResult>();
    auto second = std::make_shared<TraceResult>();
    queue.Push([&](TraceCanvas&) { order.push_back("band"); });
    queue.Push([&](TraceCanvas&) { order.push_back("first trace"); }, first);
    queue.Push([&](TraceCanvas&) { order.push_back("label"); });
    queue.Push([&](TraceCanvas&) { order.push_back("second trace"); }, second);
    queue.Push([&](TraceCanvas&) { order.push_back("marks"); });

    queue.DrawReady();  // stops before the first unfinished trace
    EXPECT_EQ(order, (std::vector<std::string>{"band"}));
    second->finished.set_value();
    queue.DrawReady();  // a finished trace behind an unfinished one waits its turn
    EXPECT_EQ(order.size(), 1u);

    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first->finished.set_value();
    });
    queue.DrawUntilFewerTraces(1);  // waits for the first trace, then runs up to the second
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string>{"band", "first trace", "label", "second trace"}));
    queue.DrawAll();
    EXPECT_EQ(order.back(), "marks");
    EXPECT_GT(drawSeconds, 0.0);  // the drawing was timed
}

// Trace tasks on two workers with a pool of three windows: every trace is
// drawn in order and no more than three windows are ever out.
TEST_F(DrawQueueTest, WorkersNeverHoldMoreWindowsThanThePoolLends) {
    const BandLayout layout = BandLayout::Make(300, 400, 20);
    TraceCanvas canvas(300, 400, 20, MakeDisplayFont(QStringLiteral("Courier new"), 12));
    SampleBufferPool pool(3);
    DrawQueue queue(canvas, nullptr);
    std::vector<int> drawn;
    {
        WorkerPool workers(2);
        for (int c = 0; c < 20; ++c) {
            queue.DrawUntilFewerTraces(3);
            auto task = std::make_shared<TraceTask>();
            task->samples = PooledSamples(pool, 5000);
            std::vector<float>& v = task->samples.samples();
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<float>((i * 7919 + static_cast<std::size_t>(c)) % 1000);
            task->pieces = {{0, 5000, 0}};
            task->filter = {c % 2 == 0, 0.5f, 5.0f};
            task->rate = 100;
            task->samplesInWindow = 5000;
            task->layout = layout;
            task->band = layout.BandOf(c);
            auto trace = std::make_shared<TraceResult>();
            workers.Submit([task, trace] { RunTraceTask(*task, *trace); });
            queue.Push(
                [&drawn, c, trace](TraceCanvas& cv) {
                    EXPECT_FALSE(trace->failed);
                    for (const auto& stretches : trace->stretches) cv.DrawStretches(stretches);
                    drawn.push_back(c);
                },
                trace);
            queue.DrawReady();
        }
        queue.DrawAll();
    }
    std::vector<int> expected(20);
    for (int c = 0; c < 20; ++c) expected[static_cast<std::size_t>(c)] = c;
    EXPECT_EQ(drawn, expected);
    EXPECT_LE(pool.CapacityBytes(), 3 * 5000 * sizeof(float));
}

}  // namespace
}  // namespace kvt::viewer
