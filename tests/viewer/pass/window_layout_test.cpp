// The display window of a pass and the layout of one channel's samples in its
// buffer: joining, each segment's place, the gaps, the drawn pieces.
#include "viewer/pass/window_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt::viewer {
namespace {

// Worked cases: mode 0 cuts 1000.7 to 1000, subtracts shift 60 to get end 940, then start = 940 -
// 600 = 340. Mode 1 cuts now 5000.2 to 5000, so the window is 4400..5000. Mode 2 behaves like mode
// 0. With latest 0 the end is 0 and the start is 0 - 10 = -10.
TEST(ComputeWindow, ModesAndShift) {
    struct Case {
        double latest, now;
        int mode, shift, nsec;
        double start, end;
        const char* why;
    } cases[] = {
        {1000.7, 5000.2, 0, 60, 600, 340, 940, "newest data, cut to whole seconds, less shift"},
        {1000.7, 5000.2, 1, 0, 600, 4400, 5000, "mode 1 ends at now"},
        {1000.7, 5000.2, 2, 0, 100, 900, 1000, "any other mode is data time"},
        {0, 5000, 0, 0, 10, -10, 0, "no data at all: end 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DisplayWindow w = ComputeWindow(c.latest, c.now, c.mode, c.shift, c.nsec);
        EXPECT_EQ(w.start, c.start);
        EXPECT_EQ(w.end, c.end);
    }
}

// At 20 samples/s the tolerance is 1.5 / 20 = 0.075 s, so a 0.05 s gap or a 0.05 s overlap joins
// and a 0.08 s gap does not. The three-segment case fails although neighbours meet, so every pair,
// not only neighbours, must meet.
TEST(SegmentsJoinable, EveryPairCounts) {
    struct Case {
        std::vector<SegmentSpan> spans;
        bool joinable;
        const char* why;
    } cases[] = {
        {{{0, 300}}, true, "one segment"},
        {{{0, 300}, {300.05, 600}}, true, "gap 0.05 s within 1.5 samples at 20/s"},
        {{{0, 300}, {300.08, 600}}, false, "gap 0.08 s exceeds 0.075 s"},
        {{{0, 200}, {200, 400}, {400, 600}}, false, "first and third do not meet"},
        {{{0, 300}, {299.95, 600}}, true, "small overlap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SegmentsJoinable(c.spans, 20.0), c.joinable);
    }
}

// The offset is (segment start - window start) * rate truncated: 0.07 * 20 = 1.4 gives 1, -0.03 *
// 20 = -0.6 gives 0, and -0.1 * 20 = -2 gives -2.
TEST(WindowOffset, TruncatesTowardsZero) {
    EXPECT_EQ(WindowOffset(340.0, 340.0, 20), 0);
    EXPECT_EQ(WindowOffset(340.07, 340.0, 20), 1);
    EXPECT_EQ(WindowOffset(339.97, 340.0, 20), 0);  // -0.6 truncates to 0
    EXPECT_EQ(WindowOffset(339.9, 340.0, 20), -2);
}

// Segments that join fill one window buffer at their offsets; what no segment
// covers is a gap, and the whole window is one piece drawn from x index 0.
TEST(LayOutWindow, JoinedSegmentsGoToTheirPlaceInOneWindow) {
    // In every case here a place's third number equals n minus its offset, e.g. 12000 - 6001 =
    // 5999 or 200 - 115 = 85. A segment that is not read gets {false, 0, 0}: one starting at -1 s,
    // or one at 10 s whose offset 10 * 20 = 200 equals n.
    struct Case {
        const char* why;
        std::vector<SegmentSpan> segments;
        double windowStart;
        std::size_t n;
        // The first case's segment covers samples 0..99 of 200, leaving gap [100, 200). In the
        // one-sample case 300.05 * 20 = 6001, so sample 6000 alone is uncovered. In the overlap
        // case the second offset 5.75 * 20 = 115 falls inside the first's 116 samples.
        std::vector<SegmentPlace> places;
        std::vector<SampleGap> gaps;
    } cases[] = {
        {"one segment filling the window", {{0, 10, 200}}, 0, 200, {{true, 0, 200}}, {}},
        {"one segment ending early: the rest is a gap",
         {{0, 5, 100}},
         0,
         200,
         {{true, 0, 200}},
         {{100, 200}}},
        {"a gap of one sample between two segments",
         {{0, 300, 6000}, {300.05, 600, 5999}},
         0,
         12000,
         {{true, 0, 12000}, {true, 6001, 5999}},
         {{6000, 6001}}},
        {"a segment starting before the window is not read",
         {{-1, 10, 220}},
         0,
         200,
         {{false, 0, 0}},
         {{0, 200}}},
        {"a segment starting at the window's end is not read",
         {{10, 20, 200}},
         0,
         200,
         {{false, 0, 0}},
         {{0, 200}}},
        {"an empty segment covers nothing", {{5, 5, 0}}, 0, 200, {{true, 100, 100}}, {{0, 200}}},
        {"overlapping segments: the later one wins where they meet",
         {{0, 5.8, 116}, {5.75, 10, 85}},
         0,
         200,
         {{true, 0, 200}, {true, 115, 85}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const WindowLayout layout = LayOutWindow(c.segments, c.windowStart, 20, c.n);
        // Every case here joins, so the buffer is the whole window of n samples, drawn as one
        // piece from x index 0.
        EXPECT_TRUE(layout.joinable);
        EXPECT_EQ(layout.bufferSamples, c.n);
        EXPECT_EQ(layout.places, c.places);
        EXPECT_EQ(layout.gaps, c.gaps);
        ASSERT_EQ(layout.pieces.size(), 1u);
        EXPECT_EQ(layout.pieces[0].begin, 0u);
        EXPECT_EQ(layout.pieces[0].count, c.n);
        EXPECT_EQ(layout.pieces[0].firstIndex, 0);
    }
}

// Segments that do not join lie one after the other in the buffer, each a
// piece drawn at its own offset (below 0: before the window, not drawn).
TEST(LayOutWindow, SegmentsThatDoNotJoinArePiecesOneAfterTheOther) {
    // Offsets are -5 * 20 = -100, 7.5 * 20 = 150 and 15 * 20 = 300. The buffer holds the samples
    // back to back at 0, 200 and 250, totalling 350 rather than the window's 400.
    const std::vector<SegmentSpan> segments = {{-5, 5, 200}, {7.5, 10, 50}, {15, 20, 100}};
    const WindowLayout layout = LayOutWindow(segments, 0, 20, 400);
    EXPECT_FALSE(layout.joinable);
    EXPECT_EQ(layout.bufferSamples, 350u);
    EXPECT_EQ(layout.places,
              (std::vector<SegmentPlace>{{true, 0, 200}, {true, 200, 50}, {true, 250, 100}}));
    EXPECT_TRUE(layout.gaps.empty());
    ASSERT_EQ(layout.pieces.size(), 3u);
    const long long firstIndex[] = {-100, 150, 300};
    const std::size_t begin[] = {0, 200, 250}, count[] = {200, 50, 100};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(layout.pieces[k].begin, begin[k]);
        EXPECT_EQ(layout.pieces[k].count, count[k]);
        EXPECT_EQ(layout.pieces[k].firstIndex, firstIndex[k]);
    }
}

TEST(LayOutWindow, NoSegmentsNothingToRead) {
    // With no segments, the layout is not joinable and has an empty buffer, no places and no
    // pieces.
    const WindowLayout layout = LayOutWindow({}, 0, 20, 400);
    EXPECT_FALSE(layout.joinable);
    EXPECT_EQ(layout.bufferSamples, 0u);
    EXPECT_TRUE(layout.places.empty());
    EXPECT_TRUE(layout.pieces.empty());
}

}  // namespace
}  // namespace kvt::viewer
