/*
 * Builds the texts a redraw pass shows or logs for one channel from its codes and times. Status
 * texts (lag, no data, not described, no answer, no file access, future) quote NAME, CH and LCODE
 * for drawing in the band, and log lines mostly name the channel through ChannelCodes. Numbers go
 * through a local printf-style helper, and nothing here keeps state.
 */
#include "viewer/pass/channel_texts.h"

#include <cstdio>

namespace kvt::viewer {
namespace {

// Measures the output with a null buffer first, then prints into a string of exactly that length;
// size()+1 lets snprintf put its terminator on the string's own trailing null. A negative count
// (encoding error) gives an empty string.
std::string Format(const char* fmt, auto... args) {
    int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) std::snprintf(s.data(), s.size() + 1, fmt, args...);
    return s;
}

std::string Str(std::string_view v) { return std::string(v); }

}  // namespace

std::string LagText(double windowEnd, double latestTime, bool noCatalogueData,
                    std::string_view name, std::string_view ch, std::string_view lcode) {
    // The gap is truncated toward zero to whole seconds, then split into days and h:m:s. Example:
    // 93784.7 s gives lag 93784, days 1, remainder 7384, which is 02:03:04 in the one-day form.
    const long long lag = static_cast<long long>(windowEnd - latestTime);
    const long long days = lag / 86400;
    long long rem = lag % 86400;
    const int hours = static_cast<int>(rem / 3600);
    rem %= 3600;
    const int minutes = static_cast<int>(rem / 60);
    const int seconds = static_cast<int>(rem % 60);
    if (days == 0) return Format("Отставание данных %02d:%02d:%02d", hours, minutes, seconds);
    if (days == 1)
        return Format("Отставание данных %d сутки - %02d:%02d:%02d", 1, hours, minutes, seconds);
    // noCatalogueData is consulted only when days is neither 0 nor 1, so a lag of two days or more
    // without catalogue data shows the no-data text instead.
    if (noCatalogueData) return NoDataText(name, ch, lcode);
    return Format("Отставание данных %lld суток - %02d:%02d:%02d", days, hours, minutes, seconds);
}

std::string NoDataText(std::string_view name, std::string_view ch, std::string_view lcode) {
    return "В базе нет данных для станции - \"" + Str(name) + "\", канала - \"" + Str(ch) +
           "\" и LCODE - \"" + Str(lcode) + "\"";
}

std::string NotDescribedText(std::string_view name, std::string_view ch, std::string_view lcode) {
    return "В базе нет описания для станции - \"" + Str(name) + "\" , канала - \"" + Str(ch) +
           "\" и LCODE - \"" + Str(lcode) + "\"";
}

std::string CatalogueFailedText(std::string_view name, std::string_view ch,
                                std::string_view lcode) {
    return "Нет ответа базы для станции - \"" + Str(name) + "\", канала - \"" + Str(ch) +
           "\" и LCODE - \"" + Str(lcode) + "\"";
}

// limit is printed twice, as the limit and as the first section index not drawn, because sections
// count from 0: limit 16 draws STA0..STA15.
std::string ChannelCountCutLine(int asked, int limit) {
    return Format("[WARNING]: N# = %d is above %d: channels STA%d and later are not drawn", asked,
                  limit, limit);
}

std::string FutureText(std::string_view name, std::string_view ch, std::string_view lcode,
                       const CalendarFields& t) {
    // Seconds are truncated to an int, and the time comes before the date, which is written
    // day/month/year.
    return " Data in future (" + Str(name) + " :: " + Str(ch) + " :: " + Str(lcode) + ")" +
           Format(" - %02d:%02d:%02d %02d/%02d/%04d ", t.hour, t.minute,
                  static_cast<int>(t.seconds), t.day, t.month, t.year);
}

std::string NoFileAccessText(std::string_view name, std::string_view ch, std::string_view lcode) {
    return "Нет доступа к файлам данных станции - \"" + Str(name) + "\", канала - \"" + Str(ch) +
           "\" и LCODE - \"" + Str(lcode) + "\"";
}

std::string UnreadableFileLine(const ChannelEntry& e, std::string_view path,
                               std::string_view reason) {
    return "[WARNING]: Data file not read (" + ChannelCodes(e) + "): " + Str(path) + ": " +
           Str(reason);
}

std::string ChannelCodes(const ChannelEntry& e) { return e.name + "::" + e.ch + "::" + e.lcode; }

std::string SpanText(const ChannelEntry& e, double from, double to) {
    return ChannelCodes(e) + Format(" (%.2f - %.2f)", from, to);
}

std::string FilterAppliedLine(const ChannelEntry& e) {
    return "Filter [" + e.filter + "] applied (" + ChannelCodes(e) + ")";
}

std::string RefusedFilterLine(const ChannelEntry& e, std::string_view reason) {
    return "[WARNING]: Filter [" + e.filter + "] not applied (" + ChannelCodes(e) +
           "): " + std::string(reason) + "; drawn unfiltered";
}

std::string IncorrectTimeLine(const ChannelEntry& e, double segBegin, double segQty,
                              double windowStart, int nsec) {
    // windowStart is cast so %lld prints it as whole seconds; the names are passed as C strings
    // for %s.
    return Format("[WARNING]: Incorrect time. (%s::%s %0.2f - %.2f (%lld - %d))", e.name.c_str(),
                  e.ch.c_str(), segBegin, segQty, static_cast<long long>(windowStart), nsec);
}

std::string UnhandledExceptionLine(const ChannelEntry& e, double from, double to) {
    return Format("Unhandled exception. %s::%s (%.2f - %.2f)", e.name.c_str(), e.ch.c_str(), from,
                  to);
}

// %-5s pads NAME and CH on the right to five characters so these lines align; longer codes are not
// cut.
std::string RatesDifferLine(const ChannelEntry& e) {
    return Format("%-5s::%-5s::%s : SPS from FILELIST differs from SITECHAN", e.name.c_str(),
                  e.ch.c_str(), e.lcode.c_str());
}

}  // namespace kvt::viewer
