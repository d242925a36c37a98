#pragma once
// A channel's band-pass setting as written in its FILTER key ("low,high" in Hz),
// checked against the channel's sample rate. Pure, locale-independent.

#include <string_view>

namespace kvt::viewer {

//! Band-pass setting of one channel as read from its FILTER key.
struct FilterSetting {
    bool on = false;  //!< filter applied; off for empty, unreadable or out-of-range values
    float low = 0;    //!< low corner, Hz (as read, also when off)
    float high = 0;   //!< high corner, Hz (as read, also when off)
};

//! Parses FILTER ("low,high"; one or more commas between the numbers) and
//! checks it against rate (samples/s, 0 when unknown): on only when
//! 0 <= low < high <= rate / 2. Unreadable text (fewer than two numbers)
//! gives a filter that is off. Locale-independent.
FilterSetting ParseFilter(std::string_view text, double rate);

}  // namespace kvt::viewer
