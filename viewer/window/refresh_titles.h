// Window titles of the refresh cycle and the rule for the delay between redraw passes.
// Pure text and arithmetic, no GUI and no I/O.
#pragma once

#include <string>
#include <string_view>

namespace kvt::viewer {

/// Title while a redraw pass runs, for the window of the last pass: `start` epoch seconds,
/// `length` seconds. Before the first pass both are 0 and the bracket shows 1 January 1970.
std::string DrawingTitle(double start, double length);

/// Title during the countdown with `secondsLeft` seconds until the next pass.
std::string CountdownTitle(double start, double length, int secondsLeft);

/// Seconds to count down from the `DELAY` setting text: its leading integer; 0, negative or no
/// digits give 30, at every read alike (a pass straight after a pass would keep the catalogue
/// busy without a pause).
int DelayFromSetting(std::string_view text);

}  // namespace kvt::viewer
