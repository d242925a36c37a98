/*
 * Lends sample buffers from a bounded shelf, runs one channel's reads and CPU stages into a
 * TraceJob on any thread, and draws the results in queue order on the pass's thread. A pass takes
 * a SampleLoan, fills a TraceWork and hands it, with a shared TraceJob, to a worker. RunTraceWork
 * gives the buffer back and sets the job's promise, and each DrawQueue entry holding that job
 * waits on its done future before its operation runs. The shelf's count of lent buffers is shared
 * across threads under its mutex.
 */
#include "viewer/pass/trace_jobs.h"

#include "dblib/db_result.h"
#include "viewer/display/bandpass_filter.h"
#include "viewer/render/trace_canvas.h"

#include <algorithm>
#include <chrono>

namespace kvt::viewer {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

std::vector<float> SampleShelf::Take(std::size_t n) {
    std::vector<float> buffer;
    {
        std::unique_lock<std::mutex> g(lock_);
        // The slot is reserved before the lock is dropped, so the resize below can run unlocked
        // without another taker going past the limit.
        returned_.wait(g, [&] { return out_ < limit_; });
        ++out_;
        if (!free_.empty()) {
            buffer = std::move(free_.back());
            free_.pop_back();
        }
    }
    try {
        const std::size_t before = buffer.capacity();
        // A reused buffer keeps its capacity and only growth is counted: a capacity of 1000
        // resized to 1500 adds the capacity difference times sizeof(float); a shrink adds nothing.
        buffer.resize(n);
        if (buffer.capacity() != before) {
            std::lock_guard<std::mutex> g(lock_);
            madeBytes_ += (buffer.capacity() - before) * sizeof(float);
        }
    } catch (...) {
        // Returns the slot, and any reused memory, before rethrowing, so a failed Take never
        // leaves out_ counted.
        Give(std::move(buffer));
        throw;
    }
    return buffer;
}

void SampleShelf::Give(std::vector<float> buffer) noexcept {
    {
        std::lock_guard<std::mutex> g(lock_);
        --out_;
        // The shelf never holds more buffers than it lends, so a full one
        // means the buffer came from elsewhere: its memory just goes.
        if (free_.size() < limit_) {
            try {
                free_.push_back(std::move(buffer));
            } catch (...) {
            }
        }
    }
    // Notified after the lock is released; one returned buffer frees one slot, so one waiter is
    // woken.
    returned_.notify_one();
}

std::size_t SampleShelf::CapacityBytes() const {
    std::lock_guard<std::mutex> g(lock_);
    return madeBytes_;
}

void RunTraceWork(TraceWork& work, TraceJob& job) noexcept {
    try {
        std::vector<float>& buffer = work.samples.samples();
        const auto readStart = Clock::now();
        // Gap markers go in first so the reads below overwrite any overlap; a read that fails
        // fills at most min(capacity, file count) samples with markers instead.
        for (const auto& [from, to] : work.gaps)
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(from),
                      buffer.begin() + static_cast<std::ptrdiff_t>(to), kGapMarker);
        for (PieceRead& read : work.reads) {
            if (read.file.Read(buffer.data() + read.at, read.capacity) != db::kOk)
                std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(read.at),
                            std::min(read.capacity, read.file.count()), kGapMarker);
            read.file = SegmentFile();  // closed as soon as it is read
        }
        job.readSeconds += SecondsSince(readStart);
        AmplitudeScale scale;
        for (const TracePiece& piece : work.pieces) {
            float* samples = buffer.data() + piece.begin;
            if (work.filter.on) {
                const auto t = Clock::now();
                ApplyBandPass(samples, piece.count, 1.0 / work.rate, work.filter.low,
                              work.filter.high);
                job.filterSeconds += SecondsSince(t);
            }
            const auto t = Clock::now();
            // scale carries over between pieces, so each piece's range builds on the earlier ones;
            // pieces with firstIndex below 0 still pass through the filter and the scale but add
            // no output.
            ChooseScale(samples, piece.count, work.rate, work.scale, scale);
            if (piece.firstIndex >= 0 && work.reduce)
                job.runs.push_back(BuildReducedTraceRuns(samples, piece.count, piece.firstIndex,
                                                         work.samplesInWindow, work.layout,
                                                         work.band, scale));
            else if (piece.firstIndex >= 0)
                job.paths.push_back(BuildTracePath(samples, piece.count, piece.firstIndex,
                                                   work.samplesInWindow, work.layout, work.band,
                                                   scale));
            job.reduceSeconds += SecondsSince(t);
        }
    } catch (...) {
        job.failed = true;
        job.runs.clear();
        job.paths.clear();
    }
    // These run outside the try so they happen on every path; the buffer is back on the shelf
    // before done is set.
    work.samples.Return();
    job.finished.set_value();
}

void DrawQueue::Push(Operation op, std::shared_ptr<TraceJob> job) {
    if (job) ++jobs_;
    queue_.push_back({std::move(op), std::move(job)});
}

void DrawQueue::RunFront() {
    Entry e = std::move(queue_.front());
    queue_.pop_front();
    if (e.job) {
        --jobs_;
        // jobs_ drops as the entry leaves the queue, before the wait, and draw time is measured
        // only after the wait.
        e.job->done.wait();
    }
    const auto t = Clock::now();
    e.op(canvas_);
    if (drawSeconds_ != nullptr) *drawSeconds_ += SecondsSince(t);
}

void DrawQueue::DrawReady() {
    while (!queue_.empty()) {
        const std::shared_ptr<TraceJob>& job = queue_.front().job;
        // A zero wait only polls; stopping at the first unready job keeps the drawing in queue
        // order, while entries without a job run at once.
        if (job && job->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        RunFront();
    }
}

void DrawQueue::DrawAll() {
    while (!queue_.empty()) RunFront();
}

void DrawQueue::DrawUntilFewerJobs(std::size_t n) {
    while (jobs_ >= n && !queue_.empty()) RunFront();
}

}  // namespace kvt::viewer
