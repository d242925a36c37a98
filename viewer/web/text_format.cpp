/*
 * Converts values into the text forms that the web documents and headers carry. Each function
 * builds a fresh string and keeps no state. JsonString and LabelValue pass their input through
 * ValidUtf8 first, so their escaping only sees well-formed UTF-8 and copies multi-byte characters
 * unchanged. Number and HttpDate print doubles without a locale, through to_chars and a fixed
 * snprintf format.
 */
#include "viewer/web/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kvt::viewer::web {
namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned min;
    unsigned cp;
    // The lead byte gives the sequence length, the smallest code point that length may encode, and
    // its payload bits; each continuation byte (10xxxxxx) adds six more bits.
    if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
    // U+10FFFF and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceLength(text, i);
        // Only the first byte of a bad sequence is replaced, so the next byte is tried as a fresh
        // start: a lone E2 followed by 41 gives U+FFFD, then "A".
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string JsonString(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    std::string out = "\"";
    for (const char c : valid) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string LabelValue(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    for (const char c : valid) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Number(double x, std::string_view nullText) {
    if (!std::isfinite(x)) {
        if (!nullText.empty()) return std::string(nullText);
        return std::isnan(x) ? "NaN" : (x > 0 ? "+Inf" : "-Inf");
    }
    char buf[64];
    // Fixed notation never uses an exponent: 2.5 prints as "2.5000" and trims to "2.5", while 3.0
    // goes "3.0000", "3.", "3".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 4);
    if (ec != std::errc()) return nullText.empty() ? "NaN" : std::string(nullText);
    std::string s(buf, end);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // -0.00001 rounds to "-0.0000" and trims to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string HttpDate(double epochSeconds) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Non-finite, zero or negative times fall back to the epoch start; the cast drops fractions of
    // a second.
    const std::time_t t = std::isfinite(epochSeconds) && epochSeconds > 0
                              ? static_cast<std::time_t>(epochSeconds)
                              : 0;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7],
                  tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

}  // namespace kvt::viewer::web
