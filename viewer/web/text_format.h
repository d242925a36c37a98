#pragma once
// Small text forms the web side writes: numbers without locale or exponent,
// JSON strings, Prometheus label values and HTTP dates. Pure.

#include <string>
#include <string_view>

namespace kvt::viewer::web {

//! text with every invalid UTF-8 sequence replaced by U+FFFD (settings files
//! are bytes and may hold another code page).
std::string ValidUtf8(std::string_view text);

//! A JSON string literal of text (quotes included), UTF-8 made valid.
std::string JsonString(std::string_view text);

//! A Prometheus label value (without the quotes): backslash, double quote
//! and line feed escaped, UTF-8 made valid.
std::string LabelValue(std::string_view text);

//! x in plain decimal with at most 4 decimals, trailing zeros dropped
//! ("12", "0.5", "-3.25", "1765190400.1234"); "null" for NaN or infinities
//! when nullText is given, otherwise "NaN", "+Inf", "-Inf".
std::string Number(double x, std::string_view nullText = {});

//! An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") of an epoch time.
std::string HttpDate(double epochSeconds);

}  // namespace kvt::viewer::web
