/*
 * Maps a picture column to an epoch time, formats that time, and splits the status bar width into
 * three panes.
 */
#include "viewer/window/time_readout.h"

#include "common/time_values.h"

#include <algorithm>

namespace kvt::viewer {

std::optional<double> CursorTime(const ReadoutWindow& window, int x) {
    // The negated comparisons also reject NaN. Example: start 1000, end 1100, width 102 gives 1000
    // at x=1, 1050 at x=51 and 1100 at x=101.
    if (!(window.start > 0.0) || !(window.end > 0.0) || window.width < 3) return std::nullopt;
    // Traces run from column 1 to column width - 1, so those two columns carry the window ends.
    return window.start + (window.end - window.start) * static_cast<double>(x - 1) /
                              static_cast<double>(window.width - 2);
}

std::string ReadoutTimeText(double t) { return FormatTimeHundredths(t); }

std::optional<std::string> CursorTimeText(const ReadoutWindow& window, int x) {
    const std::optional<double> t = CursorTime(window, x);
    if (!t) return std::nullopt;
    return ReadoutTimeText(*t);
}

// Example: width 700 gives 300, 300 and 100. Width 10 gives 4, 4 and 1, so the integer division
// can leave a few pixels unassigned.
std::array<int, 3> StatusPaneWidths(int width) { return {width * 3 / 7, width * 3 / 7, width / 7}; }

std::array<int, 3> StatusPaneWidthsBeside(int barWidth, int buttonWidth) {
    return StatusPaneWidths(std::max(0, barWidth - std::max(0, buttonWidth)));
}

}  // namespace kvt::viewer
