#include "viewer/display/health_marks.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt::viewer {
namespace {

// A monospace face: every character is 0.6 of the font height wide.
TextRequest Text(int chars, TextRequest r) {
    r.widthAt = [chars](int h) { return chars * h * 6 / 10; };
    return r;
}

bool Inside(const PixelBox& box, const BandLayout& layout, int i) {
    const Band b = layout.BandOf(i);
    return box.x >= layout.x0 && box.right() <= layout.x1 && box.y > b.topRow &&
           box.bottom() <= b.bottomRow;
}

TEST(HealthMarks, LateTextRightOfTheTraceEndOrAtTheBandsRightEnd) {
    const BandLayout layout = BandLayout::Make(1600, 1000, 10);
    const int i = 4;
    const PixelBox label = LabelBox(layout, i, 300, 14);
    const TextRequest text = Text(26, LateTextHeights(layout.bandHeight, 14));
    struct Case {
        const char* why;
        int traceEnd;
        bool afterTrace;  // starts right of the trace end (else at the right end)
    } cases[] = {
        {"trace ends in the middle", 800, true},
        {"trace ends near the start, text clear of the label", 100, true},
        {"trace reaches the right edge: no room after it", 1590, false},
        {"no trace at all", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const PixelBox obstacles[] = {label};
        const auto placed = PlaceLateText(layout, i, c.traceEnd, text, obstacles);
        ASSERT_TRUE(placed.has_value());
        EXPECT_TRUE(Inside(placed->box, layout, i));
        EXPECT_FALSE(placed->box.Overlaps(label));
        EXPECT_EQ(placed->fontHeight, text.largest);
        if (c.afterTrace) {
            EXPECT_GT(placed->box.x, c.traceEnd);
            EXPECT_LE(placed->box.x, std::max(c.traceEnd, label.right()) + 20);
        } else {
            EXPECT_GT(placed->box.right(), layout.x1 - 20);
        }
    }
}

TEST(HealthMarks, LateTextAvoidsAStatusTextAndShrinksToFit) {
    // A channel with a centred status text in the middle of its band: the
    // late text goes to the stretch right of it, smaller, as it fits there.
    const BandLayout layout = BandLayout::Make(1000, 300, 3);
    const int i = 0;
    const PixelBox label = LabelBox(layout, i, 120, 14);
    const PixelBox status = CentredTextBox(layout, i, 200, 14);
    const PixelBox obstacles[] = {label, status};
    const TextRequest text = Text(26, LateTextHeights(layout.bandHeight, 14));
    const auto placed = PlaceLateText(layout, i, 50, text, obstacles);
    ASSERT_TRUE(placed.has_value());
    EXPECT_FALSE(placed->box.Overlaps(label));
    EXPECT_GT(placed->box.x, status.right());
    EXPECT_TRUE(Inside(placed->box, layout, i));
    EXPECT_LT(placed->fontHeight, text.largest);
    EXPECT_GE(placed->fontHeight, text.smallest);
    // Too narrow for the smallest size beside both: nothing rather than a covered text.
    const BandLayout narrow = BandLayout::Make(260, 300, 3);
    const PixelBox narrowObstacles[] = {LabelBox(narrow, 0, 120, 14),
                                        CentredTextBox(narrow, 0, 200, 14)};
    EXPECT_FALSE(PlaceLateText(narrow, 0, 50, text, narrowObstacles).has_value());
}

TEST(HealthMarks, LateTextLeavesEveryEventMarkVisible) {
    // A trace that reaches the window end (MODE 0 on a stopped feed) with
    // events marked in it: the text goes to the band's right end but never
    // over a mark, which is what the operator looks for in that band.
    const BandLayout layout = BandLayout::Make(602, 300, 3);
    const int i = 0;
    const TextRequest text = Text(26, LateTextHeights(layout.bandHeight, 14));
    struct Case {
        const char* why;
        std::vector<int> marks;
    } cases[] = {
        {"one mark in the middle", {301}},
        {"a mark near the right end", {560}},
        {"marks on both halves", {200, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<PixelBox> obstacles = {LabelBox(layout, i, 120, 14)};
        for (const int x : c.marks) obstacles.push_back(EventMarkBox(layout, i, x));
        const auto placed = PlaceLateText(layout, i, layout.x1, text, obstacles);
        ASSERT_TRUE(placed.has_value());
        for (const PixelBox& o : obstacles) EXPECT_FALSE(placed->box.Overlaps(o));
        EXPECT_TRUE(Inside(placed->box, layout, i));
    }
}

TEST(HealthMarks, FontHeightsFollowTheBand) {
    struct Case {
        int bandHeight, font, largest, smallest;
    } cases[] = {
        {98, 14, 32, 14},   // 1600x1000, 10 channels
        {214, 14, 42, 14},  // 3840x2160, 10 channels: at most three times the font
        {14, 14, 12, 12},   // 64 channels: never taller than the band's inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bandHeight);
        const TextRequest r = LateTextHeights(c.bandHeight, c.font);
        EXPECT_EQ(r.largest, c.largest);
        EXPECT_EQ(r.smallest, c.smallest);
    }
}

TEST(HealthMarks, StallLineOverTheTopBandAtBothWallSizes) {
    struct Case {
        int width, height, channels;
    } cases[] = {{1600, 1000, 12}, {3840, 2160, 12}, {1600, 1000, 3}, {3840, 2160, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                     std::to_string(c.channels) + " channels");
        const BandLayout layout = BandLayout::Make(c.width, c.height, c.channels);
        const int top = c.channels - 1;
        const PixelBox label = LabelBox(layout, top, 330, 14);
        const PixelBox late = {c.width - 400, layout.BandOf(top).topRow + 10, 390, 30};
        const PixelBox obstacles[] = {label, late};
        const TextRequest text = Text(70, StallTextHeights(layout, 14));
        const auto placed = PlaceStallText(layout, text, obstacles);
        ASSERT_TRUE(placed.has_value());
        EXPECT_FALSE(placed->clipped);
        EXPECT_TRUE(Inside(placed->box, layout, top));
        EXPECT_FALSE(placed->box.Overlaps(label));
        EXPECT_FALSE(placed->box.Overlaps(late));
        // Readable across a room: larger than the display font, a bigger wall a bigger text.
        EXPECT_GT(placed->fontHeight, 14);
        EXPECT_GE(placed->fontHeight, c.height / 100);
    }
}

TEST(HealthMarks, StallLineCutWhenNothingFits) {
    const BandLayout layout = BandLayout::Make(300, 200, 2);
    const PixelBox label = LabelBox(layout, 1, 150, 14);
    const PixelBox obstacles[] = {label};
    const auto placed = PlaceStallText(layout, Text(70, StallTextHeights(layout, 14)), obstacles);
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(placed->clipped);
    EXPECT_FALSE(placed->box.Overlaps(label));
    EXPECT_LE(placed->box.right(), layout.x1);
    EXPECT_FALSE(PlaceStallText(BandLayout::Make(300, 200, 0), Text(70, {}), {}).has_value());
}

TEST(HealthMarks, TraceEndColumnOfTheNewestData) {
    const BandLayout layout = BandLayout::Make(602, 100, 1);  // 600 trace columns, 1 s each
    EXPECT_EQ(TraceEndColumn(layout, 1000, 600, 1300), 301);
    EXPECT_EQ(TraceEndColumn(layout, 1000, 600, 2000), layout.x1);  // after the window
    EXPECT_EQ(TraceEndColumn(layout, 1000, 600, 500), layout.x0);   // before it
    EXPECT_EQ(TraceEndColumn(layout, 1000, 0, 1300), layout.x1);    // no window
}

}  // namespace
}  // namespace kvt::viewer
