#pragma once
// The drawing operations of a redraw pass in the order the pass asks for them,
// run on the pass's own thread; an operation on a trace waits for the trace
// task that makes it, so traces made on workers are drawn in channel order.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace kvt::viewer {

class TraceCanvas;
struct TraceResult;

class DrawQueue {
public:
    using Operation = std::function<void(TraceCanvas&)>;
    //! Seconds spent drawing (waits excluded) are added to *drawSeconds (may
    //! be null: then no clock is read).
    DrawQueue(TraceCanvas& canvas, double* drawSeconds)
        : canvas_(canvas), drawSeconds_(drawSeconds) {}

    //! Queues an operation; trace, when given, must be done before it runs.
    void Push(Operation op, std::shared_ptr<TraceResult> trace = nullptr);
    //! Runs the queued operations from the front while they are ready.
    void DrawReady();
    //! Runs every queued operation, waiting for traces as needed.
    void DrawAll();
    //! Runs operations from the front, waiting for traces as needed, until
    //! fewer than n queued operations wait for a trace: bounds the traces
    //! (and the windows of their tasks) that a pass holds at a time.
    void DrawUntilFewerTraces(std::size_t n);

private:
    struct Entry {
        Operation op;
        std::shared_ptr<TraceResult> trace;
    };
    void RunFront();

    TraceCanvas& canvas_;
    double* drawSeconds_;
    std::deque<Entry> queue_;
    std::size_t traces_ = 0;  //!< queued operations that wait for a trace
};

}  // namespace kvt::viewer
