/*
 * Tests the status bar readout. CursorTime maps a pixel column onto the shown window's times.
 * CursorTimeText and ReadoutTimeText format a time to hundredths of a second with its date.
 * StatusPaneWidths splits the bar among three panes.
 */
#include "viewer/window/time_readout.h"

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

struct ColumnCase {
    const char* reason;
    // Start time, end time and pixel width, in the order the brace lists below use.
    ReadoutWindow window;
    int x;
    std::optional<double> expected;
};

TEST(CursorTime, MapsColumnsOntoTheWindow) {
    // With width 602 the trace runs from column 1 to column 601, which is 600 columns for 600 s,
    // so each column is one second. Column 301 is 1000 + 300 = 1300.
    const ReadoutWindow w{1000.0, 1600.0, 602};
    // A zero start or end means there is no window yet, and width 2 leaves a span of zero columns.
    // Each of these yields no time rather than a number.
    const ColumnCase cases[] = {
        {"column 1 is the window start", w, 1, 1000.0},
        {"the middle column", w, 301, 1300.0},
        {"column W-1 is the window end", w, 601, 1600.0},
        {"column 0 lies left of the trace", w, 0, 999.0},
        {"the last pixel column lies past the end", w, 601 + 1, 1601.0},
        {"no pass yet: start and end 0", {0.0, 0.0, 602}, 301, std::nullopt},
        {"start unknown", {0.0, 1600.0, 602}, 301, std::nullopt},
        {"end unknown", {1000.0, 0.0, 602}, 301, std::nullopt},
        {"a width of 2 leaves no span (would divide by zero)",
         {1000.0, 1600.0, 2},
         1,
         std::nullopt},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::optional<double> t = CursorTime(c.window, c.x);
        ASSERT_EQ(t.has_value(), c.expected.has_value());
        if (t) {
            EXPECT_DOUBLE_EQ(*t, *c.expected);
        }
    }
}

TEST(CursorTime, TextHasHundredths) {
    const ReadoutWindow w{1000.0, 1600.0, 602};
    EXPECT_EQ(CursorTimeText(w, 301), "00:21:40.00 01/01/1970");
    // Column 2 is 1001 s, which reads as 16 minutes 41 seconds after the epoch origin.
    EXPECT_EQ(CursorTimeText(w, 2), "00:16:41.00 01/01/1970");
    EXPECT_EQ(CursorTimeText({0.0, 0.0, 602}, 301), std::nullopt);
}

TEST(ReadoutTimeText, SecondsAlwaysHaveTwoDigits) {
    const struct {
        double t;
        const char* expected;
        const char* reason;
    } cases[] = {
        {1000.0, "00:16:40.00 01/01/1970", "whole seconds"},
        {8.0, "00:00:08.00 01/01/1970", "one-digit seconds get a leading zero"},
        {8.25, "00:00:08.25 01/01/1970", "hundredths"},
        {59.999, "00:01:00.00 01/01/1970", "rounded as a time: carries into the minute, never 60.00"},
        {1700000000.5, "22:13:20.50 14/11/2023", "a recent time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(ReadoutTimeText(c.t), c.expected);
    }
}

TEST(StatusPaneWidths, PanesStayLeftOfTheButton) {
    // The panes share what the button leaves; the last one ends where the button begins.
    for (const auto [bar, button] : {std::pair{1280, 110}, std::pair{700, 0}, std::pair{813, 97}}) {
        SCOPED_TRACE(bar);
        const std::array<int, 3> w = StatusPaneWidthsBeside(bar, button);
        EXPECT_EQ(w, StatusPaneWidths(bar - button));
        EXPECT_LE(w[0] + w[1] + w[2], bar - button);
    }
    // A button wider than the bar leaves a negative share, and the result is three zero widths.
    EXPECT_EQ(StatusPaneWidthsBeside(50, 110), (std::array<int, 3>{0, 0, 0}));  // no room at all
}

TEST(StatusPaneWidths, ThreeSeventhsThreeSeventhsOneSeventh) {
    EXPECT_EQ(StatusPaneWidths(700), (std::array<int, 3>{300, 300, 100}));
    EXPECT_EQ(StatusPaneWidths(1000), (std::array<int, 3>{428, 428, 142}));  // integer division
    EXPECT_EQ(StatusPaneWidths(0), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace kvt::viewer
