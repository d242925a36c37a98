/*
 * Turns the header's streaming trace walkers into containers: the full path as a list of points,
 * and the reduced path rasterised into column stretches; both walkers clip the samples in place as
 * they go.
 */
#include "viewer/display/trace_path.h"

namespace kvt::viewer {

std::vector<PathPoint> BuildTracePath(float* samples, std::size_t count, long long firstIndex,
                                      long long samplesInWindow, const BandLayout& layout,
                                      const Band& b, const AmplitudeScale& scale) {
    std::vector<PathPoint> path;
    ForEachTracePoint(samples, count, firstIndex, samplesInWindow, layout, b, scale,
                      [&](const PathPoint& p) { path.push_back(p); });
    return path;
}

std::vector<ColumnStretch> BuildReducedTraceStretches(float* samples, std::size_t count,
                                                      long long firstIndex,
                                                      long long samplesInWindow,
                                                      const BandLayout& layout, const Band& b,
                                                      const AmplitudeScale& scale) {
    std::vector<ColumnStretch> stretches;
    StretchCollector collect(stretches);
    PathPoint prev;
    // prev and have track the previous point; until one exists, or when a point is a move, no line
    // is drawn and the point only becomes the new start.
    bool have = false;
    // Example: prev (5, 10) then p (5, 14) gives Column(5, 10, 13), rows 10 to 13, leaving the end
    // row 14 to the next line or undrawn.
    ForEachReducedTracePoint(
        samples, count, firstIndex, samplesInWindow, layout, b, scale, [&](const PathPoint& p) {
            if (have && !p.move) {
                // Most lines of a reduced trace run down one column:
                // their pixels (end point excluded) are one stretch.
                if (p.x == prev.x && p.y != prev.y)
                    collect.Column(p.x, prev.y, p.y > prev.y ? p.y - 1 : p.y + 1);
                else
                    RasteriseLine(prev.x, prev.y, p.x, p.y, collect);
            }
            prev = p;
            have = true;
        });
    return stretches;
}

}  // namespace kvt::viewer
