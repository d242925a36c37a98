/*
 * Checks the window-title texts shown while the viewer draws and while it counts down to the next
 * pass, and how the delay setting becomes seconds. Each title carries the window's start and end
 * as times of day, plus the date of the start day.
 */
#include "viewer/window/refresh_titles.h"

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

TEST(RefreshTitles, DrawingAndCountdownForms) {
    // 2024-03-05 10:20:30.75 UTC, window of 600 s: seconds are cut, not rounded.
    const double start = 1709634030.75;
    EXPECT_EQ(DrawingTitle(start, 600.0), "Varurod - [10:20:30 - 10:30:30 05/03/2024] - отрисовка");
    EXPECT_EQ(CountdownTitle(start, 600.0, 7),
              "Varurod - [10:20:30 - 10:30:30 05/03/2024] - 7 сек");
}

TEST(RefreshTitles, BeforeTheFirstPassShowsTheEpochOrigin) {
    EXPECT_EQ(DrawingTitle(0.0, 0.0), "Varurod - [00:00:00 - 00:00:00 01/01/1970] - отрисовка");
}

TEST(RefreshTitles, DateIsTheStartDayEvenWhenTheWindowCrossesMidnight) {
    const double start = 1709596500.0;  // 2024-03-04 23:55:00
    EXPECT_EQ(CountdownTitle(start, 600.0, 30),
              "Varurod - [23:55:00 - 00:05:00 04/03/2024] - 30 сек");
}

struct DelayCase {
    const char* reason;
    const char* text;
    int expected;
};

// Each case pins one branch. Zero or below, or text with no leading digits, falls back to 30. Any
// positive number read from the front of the text is kept.
TEST(DelayFromSetting, LeadingIntegerWithTheZeroRule) {
    const DelayCase cases[] = {
        {"plain value", "10", 10},
        {"leading integer of a longer text", "15 seconds", 15},
        {"zero becomes 30: no pass straight after a pass", "0", 30},
        {"negative becomes 30", "-5", 30},
        {"no digits becomes 30", "abc", 30},
        {"empty becomes 30", "", 30},
        {"a small value is taken as it is", "2", 2},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(DelayFromSetting(c.text), c.expected);
    }
}

}  // namespace
}  // namespace kvt::viewer
