/*
 * Runs one channel's task on a worker thread: gap markers and segment reads into the pooled
 * buffer, then for each piece the band-pass, the amplitude range carried over between pieces, and
 * either column stretches or a per-sample path, all written into a TraceResult. Stage times go
 * into the result only when the task is timed.
 */
#include "viewer/pass/trace_task.h"

#include "dblib/db_result.h"
#include "viewer/display/bandpass_filter.h"
#include "viewer/pass/pass_timings.h"

#include <algorithm>

namespace kvt::viewer {

void RunTraceTask(TraceTask& task, TraceResult& result) noexcept {
    // Gives each Stopwatch a null target when the task is not timed.
    auto timed = [&task](double& seconds) { return task.timed ? &seconds : nullptr; };
    try {
        std::vector<float>& buffer = task.samples.samples();
        {
            // This scope spans both the gap fill and every read, so readSeconds covers both.
            Stopwatch sw(timed(result.readSeconds));
            for (const SampleGap& gap : task.gaps)
                std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(gap.begin),
                          buffer.begin() + static_cast<std::ptrdiff_t>(gap.end), kGapMarker);
            for (SegmentRead& read : task.reads) {
                if (read.file.Read(buffer.data() + read.at, read.capacity) != db::kOk)
                    std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(read.at),
                                std::min(read.capacity, read.file.count()), kGapMarker);
                read.file = SegmentFile();  // closed as soon as it is read
            }
        }
        AmplitudeScale scale;
        for (const TracePiece& piece : task.pieces) {
            float* samples = buffer.data() + piece.begin;
            if (task.filter.on) {
                Stopwatch sw(timed(result.filterSeconds));
                ApplyBandPass(samples, piece.count, 1.0 / task.rate, task.filter.low,
                              task.filter.high);
            }
            // Declared in the loop body, it times the scale choice and the build up to the end of
            // the iteration.
            Stopwatch sw(timed(result.reduceSeconds));
            ChooseScale(samples, piece.count, task.rate, task.scale, scale);
            if (piece.firstIndex >= 0 && task.reduce)
                result.stretches.push_back(BuildReducedTraceStretches(
                    samples, piece.count, piece.firstIndex, task.samplesInWindow, task.layout,
                    task.band, scale));
            else if (piece.firstIndex >= 0)
                result.paths.push_back(BuildTracePath(samples, piece.count, piece.firstIndex,
                                                      task.samplesInWindow, task.layout, task.band,
                                                      scale));
        }
    } catch (...) {
        result.failed = true;
        result.stretches.clear();
        result.paths.clear();
    }
    // Release comes before set_value, so whoever waits on done finds the buffer already back in
    // the pool.
    task.samples.Release();
    result.finished.set_value();
}

}  // namespace kvt::viewer
