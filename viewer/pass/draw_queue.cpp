/*
 * Runs queued drawing operations strictly front to back. An entry that carries a trace runs only
 * after that trace's done signal, and traces_ counts such entries so DrawUntilFewerTraces can
 * bound them.
 */
#include "viewer/pass/draw_queue.h"

#include "viewer/pass/pass_timings.h"
#include "viewer/pass/trace_task.h"

#include <chrono>

namespace kvt::viewer {

void DrawQueue::Push(Operation op, std::shared_ptr<TraceResult> trace) {
    if (trace) ++traces_;
    queue_.push_back({std::move(op), std::move(trace)});
}

void DrawQueue::RunFront() {
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    if (e.trace) {
        --traces_;
        e.trace->done.wait();
    }
    Stopwatch sw(drawSeconds_);
    e.op(canvas_);
}

void DrawQueue::DrawReady() {
    while (!queue_.empty()) {
        const std::shared_ptr<TraceResult>& trace = queue_.front().trace;
        // Stops at the first unready trace even when later entries are ready, which keeps channel
        // order.
        if (trace && trace->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        RunFront();
    }
}

void DrawQueue::DrawAll() {
    while (!queue_.empty()) RunFront();
}

void DrawQueue::DrawUntilFewerTraces(std::size_t n) {
    while (traces_ >= n && !queue_.empty()) RunFront();
}

}  // namespace kvt::viewer
