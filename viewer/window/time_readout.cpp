#include "viewer/window/time_readout.h"

#include "common/time_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvt::viewer {

std::optional<double> CursorTime(const ReadoutWindow& window, int x) {
    if (!(window.start > 0.0) || !(window.end > 0.0) || window.width < 3) return std::nullopt;
    // Traces run from column 1 to column width - 1, so those two columns carry the window ends.
    return window.start + (window.end - window.start) * static_cast<double>(x - 1) /
                              static_cast<double>(window.width - 2);
}

std::string ReadoutTimeText(double t) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float seconds = 0;
    if (!CalendarFromEpoch(t, year, month, day, hour, minute, seconds)) return {};
    // Whole hundredths of the second, cut: 59.999 s reads 59.99, never 60.00.
    const int hundredths =
        std::clamp(static_cast<int>(std::floor(static_cast<double>(seconds) * 100.0)), 0, 5999);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d %02d/%02d/%04d", hour, minute,
                  hundredths / 100, hundredths % 100, day, month, year);
    return buf;
}

std::optional<std::string> CursorTimeText(const ReadoutWindow& window, int x) {
    const std::optional<double> t = CursorTime(window, x);
    if (!t) return std::nullopt;
    return ReadoutTimeText(*t);
}

std::array<int, 3> StatusPaneWidths(int width) { return {width * 3 / 7, width * 3 / 7, width / 7}; }

std::array<int, 3> StatusPaneWidthsBeside(int barWidth, int buttonWidth) {
    return StatusPaneWidths(std::max(0, barWidth - std::max(0, buttonWidth)));
}

}  // namespace kvt::viewer
