/*
 * Works out, for one channel and one redraw pass, the display window and how the channel's
 * segments map into a sample buffer. LayOutWindow asks SegmentsJoinable whether every pair of
 * segments abuts within 1.5 samples. If so, segments go by WindowOffset into one window-sized
 * buffer drawn as a single piece, and GapsOf marks the uncovered stretches; otherwise the segments
 * are stacked one after another, each a piece of its own.
 */
#include "viewer/pass/window_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvt::viewer {
namespace {

// Stretches of a joinable window that no segment covers.
std::vector<SampleGap> GapsOf(const std::vector<SegmentSpan>& segments, double windowStart,
                              double rate, std::size_t n) {
    // Each covered range is cut at the buffer end; segments that start before the window, at or
    // past its end, or have no samples add nothing.
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    covered.reserve(segments.size());
    for (const SegmentSpan& seg : segments) {
        const long long offset = WindowOffset(seg.begin, windowStart, rate);
        if (offset < 0 || static_cast<std::size_t>(offset) >= n || seg.count == 0) continue;
        const std::size_t at = static_cast<std::size_t>(offset);
        covered.emplace_back(at, at + std::min(seg.count, n - at));
    }
    // Sorting by start lets one sweep find the gaps even when segments overlap or arrive out of
    // order; from is the furthest sample covered so far. Example: n = 10 with [4,7) and [2,5)
    // gives gaps [0,2) and [7,10).
    std::sort(covered.begin(), covered.end());
    std::vector<SampleGap> gaps;
    std::size_t from = 0;
    for (const auto& [begin, end] : covered) {
        if (begin > from) gaps.push_back({from, begin});
        from = std::max(from, end);
    }
    if (from < n) gaps.push_back({from, n});
    return gaps;
}

}  // namespace

DisplayWindow ComputeWindow(double latestMax, double utcNow, int mode, int tShift, int nsec) {
    DisplayWindow w;
    // floor comes before tShift, so latestMax 100.7, mode 0, tShift 3, nsec 60 give end 97 and
    // start 37.
    w.end = std::floor(mode == 1 ? utcNow : latestMax);
    w.end -= tShift;
    w.start = w.end - nsec;
    return w;
}

bool SegmentsJoinable(const std::vector<SegmentSpan>& spans, double rate) {
    // Zero or one segment has no pair to test and counts as joinable.
    const double tolerance = 1.5 / rate;
    for (std::size_t a = 0; a < spans.size(); ++a)
        for (std::size_t b = a + 1; b < spans.size(); ++b)
            if (std::fabs(spans[a].end - spans[b].begin) > tolerance) return false;
    return true;
}

long long WindowOffset(double segmentBegin, double windowStart, double rate) {
    // Truncation toward zero gives offset 0, not -1, for a segment starting less than one sample
    // before the window.
    return static_cast<long long>((segmentBegin - windowStart) * rate);
}

WindowLayout LayOutWindow(const std::vector<SegmentSpan>& segments, double windowStart, double rate,
                          std::size_t windowSamples) {
    WindowLayout layout;
    if (segments.empty()) return layout;
    const std::size_t n = windowSamples;
    layout.joinable = SegmentsJoinable(segments, rate);
    layout.places.reserve(segments.size());
    if (!layout.joinable) {
        std::size_t at = 0;
        for (const SegmentSpan& seg : segments) {
            layout.places.push_back({true, at, seg.count});
            // firstIndex may be negative or beyond the window; the piece still holds all of the
            // segment's samples.
            layout.pieces.push_back({at, seg.count, WindowOffset(seg.begin, windowStart, rate)});
            at += seg.count;
        }
        layout.bufferSamples = at;
        return layout;
    }
    for (const SegmentSpan& seg : segments) {
        const long long offset = WindowOffset(seg.begin, windowStart, rate);
        if (offset >= 0 && static_cast<std::size_t>(offset) < n) {
            const std::size_t place = static_cast<std::size_t>(offset);
            // Capacity runs to the buffer end, not to the segment's count.
            layout.places.push_back({true, place, n - place});
        } else {
            layout.places.push_back({});
        }
    }
    layout.gaps = GapsOf(segments, windowStart, rate, n);
    layout.pieces.push_back({0, n, 0});
    layout.bufferSamples = n;
    return layout;
}

}  // namespace kvt::viewer
