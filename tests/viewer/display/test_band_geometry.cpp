// Band layout of the picture and the sample-to-pixel mapping.
#include "viewer/display/band_geometry.h"

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

TEST(BandLayout, BandsOfFourChannelsOnThreeHundredRows) {
    // 1202 columns, 300 rows, 4 channels: bands are 73 rows high, and the trace runs over columns
    // 1 to 1201.
    const BandLayout l = BandLayout::Make(1202, 300, 4);
    EXPECT_EQ(l.bandHeight, 73);
    EXPECT_EQ(l.x0, 1);
    EXPECT_EQ(l.x1, 1201);
    struct Row {
        int i, lo, hi, topRow, bottomRow;
    };
    // lo starts at 1 and steps by 74 per band (73 rows plus one), hi = lo + 73; band 0 ends on row
    // 298, and each next band's bottomRow is one row above the previous topRow.
    const Row rows[] = {
        {0, 1, 74, 225, 298},    // lowest band, just above the picture's last row
        {1, 75, 148, 151, 224},  // touches band 0: its bottom border is the row above band 0's top
        {2, 149, 222, 77, 150},
        {3, 223, 296, 3, 76},  // highest band: top border on row 3
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.i);
        const Band b = l.BandOf(r.i);
        EXPECT_EQ(b.index, r.i);
        EXPECT_EQ(b.lo, r.lo);
        EXPECT_EQ(b.hi, r.hi);
        EXPECT_EQ(b.topRow, r.topRow);
        EXPECT_EQ(b.bottomRow, r.bottomRow);
    }
}

TEST(BandLayout, DegenerateSizesDoNotDivideByZero) {
    // Zero or negative channel counts give a band height of 0 instead of dividing by zero; a
    // picture too small for the borders gives 0 or a negative height.
    EXPECT_EQ(BandLayout::Make(100, 100, 0).bandHeight, 0);
    EXPECT_EQ(BandLayout::Make(100, 100, -3).bandHeight, 0);
    EXPECT_EQ(BandLayout::Make(100, 5, 4).bandHeight, 0);   // (5 - 5) / 4
    EXPECT_EQ(BandLayout::Make(100, 1, 1).bandHeight, -1);  // too small: the arithmetic result
}

// With 1202 columns there are 1200 trace pixels, so 12000 samples give 0.1 pixel per sample.
// Sample 9 maps to 0.9, column 1; sample 10 to 1.0, column 2; sample 11999 to 1199.9, column 1200.
// In the last case, 100 pixels for 300 samples put sample 299 at 99.67, column 100.
TEST(SampleMapping, ColumnIsIntegerPartPlusOne) {
    struct Case {
        const char* reason;
        int width;
        long long n;
        long long j;
        int column;
    };
    const Case cases[] = {
        {"first sample on column 1", 1202, 12000, 0, 1},
        {"ten samples per pixel, ninth sample", 1202, 12000, 9, 1},
        {"ten samples per pixel, tenth sample", 1202, 12000, 10, 2},
        {"last sample", 1202, 12000, 11999, 1200},
        {"two pixels per sample", 1202, 600, 1, 3},
        {"fractional pixels per sample", 102, 300, 299, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(SampleColumn(c.j, PixelsPerSample(c.width, c.n)), c.column);
    }
    // No samples give 0 pixels per sample, not a division by zero.
    EXPECT_EQ(PixelsPerSample(1202, 0), 0.0);
}

TEST(SampleMapping, RowRoundsWithinTheBand) {
    const BandLayout l = BandLayout::Make(1202, 300, 4);
    const Band b = l.BandOf(0);  // lo 1, hi 74, R 73
    struct Case {
        const char* reason;
        float value, top, bottom;
        int row;
    };
    // On band 0 (bottom border row 298, 73 rows), the range 0..73 gives one unit per row. A value
    // of 0.6 is 0.6 of a row above the bottom and rounds to one row, 297. An empty range puts
    // every value on the bottom border, and a value above the top stays on row 225.
    const Case cases[] = {
        {"bottom of the range on the bottom border", -1.5f, 1.5f, -1.5f, 298},
        {"top of the range on the top border", 1.5f, 1.5f, -1.5f, 225},
        {"middle: 1 + 36.5 + 0.5 = 38", 0.0f, 1.5f, -1.5f, 261},
        {"one unit per pixel: 0.6 above the bottom rounds up one row", 0.6f, 73.0f, 0.0f, 297},
        {"empty range puts everything on the bottom border", 7.0f, 5.0f, 5.0f, 298},
        {"value beyond the range held on the border", 100.0f, 1.5f, -1.5f, 225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(SampleRow(l, b, c.value, c.top, c.bottom), c.row);
    }
}

}  // namespace
}  // namespace kvt::viewer
