#pragma once
// Where the samples of one channel go in a redraw pass: the display window of
// the pass, whether the channel's data segments join into one trace, and the
// layout of the buffer they are read into (each segment's place, the gaps no
// segment covers, the pieces drawn one by one). Pure: no Qt, no I/O.

#include <cstddef>
#include <vector>

namespace kvt::viewer {

//! Display window of one pass (epoch s).
struct DisplayWindow {
    double start = 0;
    double end = 0;
};

//! Window end: newest catalogue time (mode != 1) or now (mode 1), whole
//! seconds, less tShift; start = end - nsec.
DisplayWindow ComputeWindow(double latestMax, double utcNow, int mode, int tShift, int nsec);

//! Begin and end (epoch s) of one data segment, and its sample count.
struct SegmentSpan {
    double begin = 0;
    double end = 0;
    std::size_t count = 0;  //!< samples of the segment
};

//! True when the segments can be drawn as one trace: for every pair a before b
//! (every pair, not only neighbours) |end(a) - begin(b)| <= 1.5 / rate.
bool SegmentsJoinable(const std::vector<SegmentSpan>& spans, double rate);

//! Sample index of a segment start in the window: (begin - start) * rate
//! truncated towards zero (negative: the segment starts before the window).
long long WindowOffset(double segmentBegin, double windowStart, double rate);

//! One stretch of the buffer drawn on its own: samples [begin, begin + count),
//! the first of them at x index firstIndex of the window (below 0: filtered
//! and counted in the automatic range, not drawn).
struct TracePiece {
    std::size_t begin = 0;
    std::size_t count = 0;
    long long firstIndex = 0;
};

//! Samples [begin, end) of the buffer that no segment covers: gap markers.
struct SampleGap {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const SampleGap&) const = default;
};

//! Where one segment's samples are read to.
struct SegmentPlace {
    bool read = false;         //!< false: nothing of the segment lands in the window
    std::size_t at = 0;        //!< first sample of the buffer to write
    std::size_t capacity = 0;  //!< most samples to write (fewer when the segment is shorter)

    bool operator==(const SegmentPlace&) const = default;
};

//! The buffer of one channel and how its segments fill it.
struct WindowLayout {
    //! One window buffer of windowSamples with gap markers where nothing is
    //! read (later segments over earlier ones); else the segments one after
    //! the other, each a piece of its own.
    bool joinable = false;
    std::size_t bufferSamples = 0;     //!< size of the buffer
    std::vector<SegmentPlace> places;  //!< one per segment, in order
    std::vector<SampleGap> gaps;       //!< joinable only: stretches no segment covers
    std::vector<TracePiece> pieces;    //!< in drawing order; the automatic range carries over
};

//! Lays out segments (in the order the catalogue returned them) for a window
//! starting at windowStart (epoch s) of windowSamples samples at rate
//! (samples/s). No segments: an empty layout (not joinable, no pieces).
WindowLayout LayOutWindow(const std::vector<SegmentSpan>& segments, double windowStart, double rate,
                          std::size_t windowSamples);

}  // namespace kvt::viewer
