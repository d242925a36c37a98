#include "viewer/display/filter_setting.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace kvt::viewer {
namespace {

// Reads one number the way the C scanner's %f does (leading blanks skipped,
// optional sign), but independent of the process locale: a Qt program runs
// with the user's locale, in which the decimal separator may be a comma.
bool ScanFloat(std::string_view text, std::size_t& pos, float& out) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // %f accepts out-of-range values as +-inf or 0; such a corner is never valid anyway.
        out = INFINITY;
    } else if (ec != std::errc()) {
        return false;
    }
    pos += static_cast<std::size_t>(ptr - first);
    return true;
}

}  // namespace

FilterSetting ParseFilter(std::string_view text, double rate) {
    FilterSetting f;
    if (text.empty()) return f;
    std::size_t pos = 0;
    if (!ScanFloat(text, pos, f.low)) return f;
    std::size_t commas = 0;
    while (pos < text.size() && text[pos] == ',') {
        ++pos;
        ++commas;
    }
    if (commas == 0 || !ScanFloat(text, pos, f.high)) return f;
    f.on = f.low >= 0 && f.high >= 0 && f.low < f.high && f.low <= rate / 2 && f.high <= rate / 2;
    return f;
}

}  // namespace kvt::viewer
