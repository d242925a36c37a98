#pragma once
// The CPU stages of one channel in a redraw pass as a task that can run on a
// worker thread: the file reads into the channel's buffer, then per drawn
// piece the band-pass filter, the automatic range and the per-column
// reduction into pixel stretches. Its result is drawn by the pass's own
// thread (draw_queue.h).

#include "dblib/segment_file.h"
#include "viewer/display/amplitude_scale.h"
#include "viewer/display/band_geometry.h"
#include "viewer/display/filter_setting.h"
#include "viewer/display/trace_path.h"
#include "viewer/pass/sample_buffer_pool.h"
#include "viewer/pass/window_layout.h"

#include <cstddef>
#include <future>
#include <vector>

namespace kvt::viewer {

//! A segment file to read into a task's buffer: samples [at, at + capacity)
//! at most (fewer when the segment is shorter).
struct SegmentRead {
    SegmentFile file;          //!< opened by the pass, read by the task
    std::size_t at = 0;        //!< first sample of the buffer to write
    std::size_t capacity = 0;  //!< most samples to write
};

//! What a trace task needs: the samples and how to turn them into traces.
struct TraceTask {
    PooledSamples samples;  //!< a buffer from the pool, given back when done
    //! Stretches of the buffer no file covers: gap markers.
    std::vector<SampleGap> gaps;
    //! Files read into the buffer first, in order (a later one over an
    //! earlier one). A file that fails to read after it was opened leaves
    //! gap markers where it would have gone.
    std::vector<SegmentRead> reads;
    std::vector<TracePiece> pieces;  //!< in drawing order; the automatic range carries over
    FilterSetting filter;            //!< band-pass of the channel (on or off)
    double rate = 0;                 //!< samples/s
    long long samplesInWindow = 0;   //!< x indices of the window
    ScaleSetting scale;              //!< the channel's SCALE setting
    BandLayout layout;               //!< picture layout
    Band band;                       //!< the channel's band
    bool reduce = true;  //!< per-column reduction into column stretches (false: a point per sample)
    bool timed = false;  //!< measure the seconds of each stage (else no clock is read)
};

//! What a trace task made. Written by the task only; read after done.
struct TraceResult {
    //! One per drawn piece, in drawing order: the pixels of the reduced
    //! trace as column stretches, or with reduce false a path with a point
    //! per sample.
    std::vector<std::vector<ColumnStretch>> stretches;
    std::vector<std::vector<PathPoint>> paths;
    double readSeconds = 0;    //!< s spent reading the files (timed tasks only)
    double filterSeconds = 0;  //!< s of thread time spent filtering (timed tasks only)
    double reduceSeconds = 0;  //!< s spent choosing the range, clipping and reducing (timed only)
    bool failed = false;       //!< an allocation failure stopped the task (no traces)
    std::promise<void> finished;
    std::shared_future<void> done = finished.get_future().share();
};

//! Runs task into result: the gap markers and the file reads, then per piece
//! the band-pass, the automatic range (carried over from piece to piece) and
//! the column stretches (or the path). Gives the buffer back and fulfils
//! result.done, also on failure. Never throws.
void RunTraceTask(TraceTask& task, TraceResult& result) noexcept;

}  // namespace kvt::viewer
