// A channel's FILTER key: the corners as read and whether the filter is on.
#include "viewer/display/filter_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace kvt::viewer {
namespace {

// At rate 20 the Nyquist limit is 10, so "1,10" stays on while "1,15" is off. Rejected texts still
// report the corners as far as they were read: "5,1" gives low 5 and high 1 with the filter off.
TEST(ParseFilter, TableOfValuesAtRate20) {
    struct Case {
        const char* text;
        bool on;
        float low, high;
        const char* why;
    } cases[] = {
        {"", false, 0, 0, "empty means no filter"},
        {"1,5", true, 1, 5, "plain pair"},
        {"1,,5", true, 1, 5, "several commas between the numbers"},
        {"0,5", true, 0, 5, "low corner 0 is allowed"},
        {"0.70,1.40", true, 0.7f, 1.4f, "as the settings editor writes it"},
        {"1, 5", true, 1, 5, "blank before the second number is skipped"},
        {"1,10", true, 1, 10, "high corner exactly at Nyquist"},
        {"5,1", false, 5, 1, "low above high"},
        {"-1,5", false, -1, 5, "negative low corner"},
        {"1,15", false, 1, 15, "high corner above rate/2"},
        {"0,0", false, 0, 0, "equal corners"},
        {"2", false, 2, 0, "only one number"},
        {"1 ,5", false, 1, 0, "blank before the comma stops the scan"},
        {"1;5", false, 1, 0, "wrong separator"},
        {"abc", false, 0, 0, "no number at all"},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with its input text and reason, so one bad row is easy to find
        // among the table's rows.
        SCOPED_TRACE(std::string(c.text) + ": " + c.why);
        FilterSetting f = ParseFilter(c.text, 20.0);
        EXPECT_EQ(f.on, c.on);
        // A ULP-based comparison, so "0.70" parsed to float matches 0.7f despite rounding.
        EXPECT_FLOAT_EQ(f.low, c.low);
        EXPECT_FLOAT_EQ(f.high, c.high);
    }
}

// With rate 0 even a valid pair must come out off.
TEST(ParseFilter, UnknownRateSwitchesFilterOff) { EXPECT_FALSE(ParseFilter("1,5", 0).on); }

}  // namespace
}  // namespace kvt::viewer
