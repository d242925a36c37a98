/*
 * Places the health texts beside what a band already shows, using only integer pixel geometry.
 * FreeStretches turns the obstacle boxes that touch a candidate row range into the free column
 * stretches between them. PlaceLateText and PlaceStallText step font heights down from largest to
 * smallest, taking the sizes from LateTextHeights or StallTextHeights, and stop at the first size
 * whose box fits a free stretch. The Box helpers build the obstacle rectangles the caller passes
 * in, with the same formulas the drawn texts use.
 */
#include "viewer/display/health_marks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kvt::viewer {
namespace {

// Columns [begin, end) of one free stretch.
using Stretch = std::pair<int, int>;

// Space kept between an added text and whatever it stands beside.
int GapFor(int fontHeight) { return std::max(4, fontHeight / 3); }

// Top row of a box of height h centred in band b, as the centred status text
// is placed (cut towards zero).
int CentredRow(const BandLayout& layout, const Band& b, int h) {
    // Example: height 600, band lo 200, hi 300, h 20 gives 300 + 40 + 1 = row 341.
    return static_cast<int>(layout.height - b.hi + (b.hi - b.lo - h) / 2.0 + 1);
}

// Stretches of the trace columns (less a gap at both ends) that no obstacle
// touching rows [top, bottom) takes, each obstacle widened by gap.
std::vector<Stretch> FreeStretches(const BandLayout& layout, int top, int bottom,
                                   std::span<const PixelBox> obstacles, int gap) {
    std::vector<Stretch> taken;
    for (const PixelBox& o : obstacles) {
        // Empty boxes and boxes wholly above or below the rows never block a column.
        if (o.empty() || o.bottom() <= top || o.y >= bottom) continue;
        taken.emplace_back(o.x - gap, o.right() + gap);
    }
    // The sweep below needs obstacles in order of their left column.
    std::sort(taken.begin(), taken.end());
    std::vector<Stretch> free;
    // Example: x0 0, x1 100, gap 4 and one obstacle at columns [20, 30) give free stretches [4,
    // 16) and [34, 96).
    int from = layout.x0 + gap;
    const int to = layout.x1 - gap;
    for (const Stretch& t : taken) {
        // Taking the min with to keeps an obstacle that starts past the trace columns from
        // extending a stretch beyond them.
        if (t.first > from) free.emplace_back(from, std::min(t.first, to));
        // The max keeps from moving forward when an obstacle lies inside one already passed.
        from = std::max(from, t.second);
    }
    if (from < to) free.emplace_back(from, to);
    // A stretch can come out empty or reversed once from has passed to, so those are dropped here.
    std::erase_if(free, [](const Stretch& s) { return s.second <= s.first; });
    return free;
}

int Width(const Stretch& s) { return s.second - s.first; }

}  // namespace

bool PixelBox::Overlaps(const PixelBox& o) const noexcept {
    return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() &&
           o.y < bottom();
}

TextRequest LateTextHeights(int bandHeight, int fontHeight) {
    TextRequest r;
    // The band's inside is its height less the two border rows, and at least 1.
    const int inside = std::max(1, bandHeight - 2);
    r.smallest = std::min(std::max(1, fontHeight), inside);
    // The upper clamp bound is at least smallest, so the clamp range is never reversed.
    r.largest = std::clamp(bandHeight / 3, r.smallest, std::max(r.smallest, 3 * fontHeight));
    r.largest = std::min(r.largest, inside);
    return r;
}

TextRequest StallTextHeights(const BandLayout& layout, int fontHeight) {
    TextRequest r;
    r.padding = 3;
    // The padding on both sides is taken off the inside as well.
    const int inside = std::max(1, layout.bandHeight - 2 - 2 * r.padding);
    r.smallest = std::min(std::max(1, fontHeight), inside);
    r.largest = std::min(layout.bandHeight / 2, layout.height / 15);
    r.largest = std::clamp(r.largest, r.smallest, inside);
    return r;
}

int TraceEndColumn(const BandLayout& layout, double windowStart, double windowLength,
                   double newest) noexcept {
    // Written as !(x > 0) so that a NaN length also falls back to the right end.
    if (!(windowLength > 0)) return layout.x1;
    const double x = layout.x0 + (newest - windowStart) * (layout.x1 - layout.x0) / windowLength;
    if (!std::isfinite(x)) return layout.x1;
    return static_cast<int>(
        std::clamp(x, static_cast<double>(layout.x0), static_cast<double>(layout.x1)));
}

PixelBox LabelBox(const BandLayout& layout, int i, int labelWidth, int lineHeight) noexcept {
    const Band b = layout.BandOf(i);
    return {3, layout.height - b.hi + 1, labelWidth, lineHeight};
}

PixelBox CentredTextBox(const BandLayout& layout, int i, int textWidth, int lineHeight) noexcept {
    const Band b = layout.BandOf(i);
    return {(layout.width - 2 - textWidth) / 2, CentredRow(layout, b, lineHeight), textWidth,
            lineHeight};
}

PixelBox EventMarkBox(const BandLayout& layout, int i, int x) noexcept {
    const Band b = layout.BandOf(i);
    // The box starts at the band's top row and covers hi - lo + 1 rows.
    return {x - 1, layout.height - b.hi, 2, b.hi - b.lo + 1};
}

std::optional<TextPlacement> PlaceLateText(const BandLayout& layout, int i, int traceEndX,
                                           const TextRequest& text,
                                           std::span<const PixelBox> obstacles) {
    if (layout.channels < 1 || !text.widthAt) return std::nullopt;
    const Band b = layout.BandOf(i);
    // The first height that fits wins, so the largest size that fits is chosen.
    for (int h = text.largest; h >= text.smallest && h > 0; --h) {
        const int boxH = h + 2 * text.padding;
        const int boxW = text.widthAt(h) + 2 * text.padding;
        const int top = CentredRow(layout, b, boxH);
        const int gap = GapFor(h);
        const std::vector<Stretch> free = FreeStretches(layout, top, top + boxH, obstacles, gap);
        // Right of the trace end when it fits there ...
        if (traceEndX >= layout.x0) {
            // The box fits only when its left column and its right edge lie within one free
            // stretch.
            const int left = traceEndX + gap;
            for (const Stretch& s : free)
                if (left >= s.first && left + boxW <= s.second)
                    return TextPlacement{{left, top, boxW, boxH}, h, false};
        }
        // ... otherwise at the right end of the band (the rightmost stretch it fits in).
        for (auto s = free.rbegin(); s != free.rend(); ++s)
            if (Width(*s) >= boxW)
                return TextPlacement{{s->second - boxW, top, boxW, boxH}, h, false};
    }
    return std::nullopt;
}

std::optional<TextPlacement> PlaceStallText(const BandLayout& layout, const TextRequest& text,
                                            std::span<const PixelBox> obstacles) {
    if (layout.channels < 1 || layout.bandHeight < 1 || !text.widthAt) return std::nullopt;
    const Band b = layout.BandOf(layout.channels - 1);
    std::optional<TextPlacement> cut;
    for (int h = text.largest; h >= text.smallest && h > 0; --h) {
        const int boxH = h + 2 * text.padding;
        const int boxW = text.widthAt(h) + 2 * text.padding;
        const int top = CentredRow(layout, b, boxH);
        const std::vector<Stretch> free =
            FreeStretches(layout, top, top + boxH, obstacles, GapFor(h));
        // No free column at this height: the next smaller size is tried.
        if (free.empty()) continue;
        // On ties, max_element returns the leftmost of the widest stretches.
        const Stretch widest = *std::max_element(
            free.begin(), free.end(),
            [](const Stretch& a, const Stretch& c) { return Width(a) < Width(c); });
        if (Width(widest) >= boxW)
            return TextPlacement{
                {widest.first + (Width(widest) - boxW) / 2, top, boxW, boxH}, h, false};
        // Each smaller size that does not fit overwrites this, so the clipped result uses the
        // smallest height that still had a free stretch.
        cut = TextPlacement{{widest.first, top, Width(widest), boxH}, h, true};
    }
    return cut;
}

}  // namespace kvt::viewer
