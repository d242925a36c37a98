/*
 * Pure arithmetic and text for the data file format. It covers sample sizes and little-endian
 * conversion to floats, the sample count a catalogue row stands for, and the plan of which bytes
 * of one file cover a read interval. It also builds the header and file name of a new file and
 * maps between catalogue CPATH values and paths on disk. PlanPiece builds on SampleSize,
 * CataloguedSamples and FirstSampleAtOrAfter. ResolveDataPath and CataloguePath convert in
 * opposite directions.
 */
#include "dblib/data_file.h"

#include "dblib/db_result.h"
#include "dblib/sql_text.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace kvt {

int SampleSize(int dataType) noexcept {
    switch (dataType) {
        case kInt8:
            return 1;
        case kInt16:
        case kUInt16:
            return 2;
        case kInt32:
        case kFloat32:
            return 4;
        default:
            // Codes outside the switch, such as 4, give 0, which PlanPiece reports as kBadRow.
            return 0;
    }
}

namespace {

// Samples are stored little-endian whatever the host; assemble them byte by byte.
std::uint32_t Le32(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Le16(const unsigned char* p) noexcept {
    // Example: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool ConvertSamples(int dataType, const unsigned char* raw, std::size_t count,
                    float* out) noexcept {
    switch (dataType) {
        case kInt8:
            // The cast reads the byte as signed: 0xFF becomes -1.0.
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int8_t>(raw[i]);
            return true;
        case kInt16:
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::int16_t>(Le16(raw + 2 * i));
            return true;
        case kUInt16:
            for (std::size_t i = 0; i < count; ++i) out[i] = Le16(raw + 2 * i);
            return true;
        case kInt32:
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<float>(static_cast<std::int32_t>(Le32(raw + 4 * i)));
            return true;
        case kFloat32:
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t bits = Le32(raw + 4 * i);
                // memcpy moves the bit pattern into the float without a pointer cast, so the
                // stored bits arrive as they are.
                std::memcpy(&out[i], &bits, sizeof bits);
            }
            return true;
        default:
            return false;
    }
}

double TolerantCeil(double x, double rate) noexcept {
    const double whole = std::floor(x);
    // Example: x = 7.3 at rate 10 has fraction 0.3 >= 0.1 and gives 8. x = 7.05 gives 7, because
    // its fraction is below one step.
    return (x - whole >= 1.0 / rate) ? whole + 1 : whole;
}

std::int64_t CataloguedSamples(double tQty, double sps, bool oneRowPerFile) noexcept {
    // The negated comparisons also reject NaN, so NaN, infinite, zero or negative inputs all give
    // 0.
    if (!std::isfinite(tQty) || !std::isfinite(sps) || !(tQty > 0) || !(sps > 0)) return 0;
    const double hundredths = tQty * 100;
    // Detects a TQTY with at most two decimals: 12.34 * 100 lies within 1e-6 of 1234.
    const bool twoDecimals = std::fabs(hundredths - std::round(hundredths)) < 1e-6;
    // Two decimals may be 5 ms short of the samples: the most they can stand
    // for (a millionth of a sample of slack for the rounding of the product).
    const double n = oneRowPerFile && twoDecimals ? std::floor((tQty + 0.005) * sps + 1e-6)
                                                  : std::floor(tQty * sps + 0.5);
    // Example: tQty 10.01 at 200 sps in a one-row file gives floor(10.015 * 200) = 2003 rather
    // than the 2002 that rounding gives. The cap keeps the conversion to int64 defined.
    return n < 9.0e18 ? static_cast<std::int64_t>(n) : std::int64_t{9000000000000000000};
}

// Example: at 100 sps, 0.4999 / 100 is about 0.005, so 1e-4 wins. Half a period falls below 1e-4
// only above 4999 sps.
double ContinuationTolerance(double sps) noexcept { return std::min(1e-4, 0.4999 / sps); }

// Example: 19.998999... times 10000 is 199989.99..., which rounds to 199990 and gives 19.999.
double CatalogueRate(double rate) noexcept { return std::round(rate * 10000) / 10000; }

double FirstSampleAtOrAfter(double offset, double sps) noexcept {
    // Epoch times in doubles are good to a few 1e-7 s.
    return std::ceil((offset - 1e-6) * sps);
}

int PlanPiece(double tBegin, double tQty, double sps, int dataType, std::int64_t dataOffset,
              double timeBegin, double timeEnd, PiecePlan& plan) noexcept {
    const int size = SampleSize(dataType);
    if (size == 0 || !std::isfinite(tBegin) || !std::isfinite(tQty) || !std::isfinite(sps) ||
        !(sps > 0) || tQty < 0 || dataOffset < 0 || std::isnan(timeBegin) || std::isnan(timeEnd))
        return db::kBadRow;
    const double samples =
        static_cast<double>(CataloguedSamples(tQty, sps, dataOffset == kDefaultDataOffset));
    // The samples of [timeBegin, timeEnd): from the first at or after the
    // start to the last before the end.
    const double first = std::max(0.0, FirstSampleAtOrAfter(timeBegin - tBegin, sps));
    // The end index is exclusive and capped by the row's count. Example: tBegin 100, sps 10, 50
    // samples and interval [102, 110) give first 20 and end min(50, 100) = 50. That yields count
    // 30, clipStart 102 and length 3.
    const double end = std::min(samples, FirstSampleAtOrAfter(timeEnd - tBegin, sps));
    // The negated test also turns away reversed intervals and rows of 0 samples.
    if (!(end > first)) return db::kNoOverlap;
    const double count = end - first;
    // Example: data offset 512, int16 samples and first 20 give byte position 552.
    const double position = static_cast<double>(dataOffset) + static_cast<double>(size) * first;
    // Counts are handed back as 32-bit values; positions must stay far inside
    // a 64-bit file offset. Anything beyond is a broken row, not a file.
    if (count > 2147483647.0 || !(position < 4.0e18)) return db::kBadRow;
    plan.clipStart = tBegin + first / sps;
    plan.length = count / sps;
    plan.count = static_cast<std::int64_t>(count);
    plan.skip = static_cast<std::int64_t>(first);
    plan.position = static_cast<std::int64_t>(position);
    plan.fileSamples = static_cast<std::int64_t>(samples);
    return db::kOk;
}

LocalTime ToLocalTime(double t) noexcept {
    // floor rather than truncation, so -0.5 falls into the second before the epoch.
    const std::time_t secs = static_cast<std::time_t>(std::floor(t));
    std::tm tm{};
    LocalTime out;
    // When localtime_r fails, the default fields (1970-01-01 00:00:00) come back.
    if (localtime_r(&secs, &tm) == nullptr) return out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

std::string HeaderText(int dataOffset, const LocalTime& start, double duration, double sps,
                       std::string_view station, std::string_view channel) {
    // Example: duration 90061 s gives "001 01 01 01", one day, hour, minute and second. The int
    // cast of the seconds drops any fraction.
    const int days = static_cast<int>(std::floor(duration / 86400));
    const int hours = static_cast<int>(std::floor(std::fmod(duration, 86400) / 3600));
    const int minutes = static_cast<int>(std::floor(std::fmod(duration, 3600) / 60));
    const int seconds = static_cast<int>(std::fmod(duration, 60));
    const std::string durationText =
        sql::Format("%03d %02d %02d %02d", days, hours, minutes, seconds);
    const std::string sta(station);
    const std::string ch(channel);
    std::string text = "[KVT5.x]\r\n";
    text += sql::Format("Data offset=%d\r\n", dataOffset);
    text += sql::Format("Start time=%02d:%02d:%02d\r\n", start.hour, start.minute, start.second);
    text += sql::Format("Start date=%02d-%02d-%04d\r\n", start.day, start.month, start.year);
    text += sql::Format("Time duration=%s\r\n", durationText.c_str());
    text += "Data type=FLOAT\r\n";
    text += sql::Format("SpS=%0.2f\r\n", sps);
    text += "Gain=1\r\n";
    text += sql::Format("Station=%s\r\n", sta.c_str());
    text += sql::Format("Channel=%s\r\n", ch.c_str());
    return text;
}

std::string HeaderBlock(int dataOffset, const LocalTime& start, double duration, double sps,
                        std::string_view station, std::string_view channel) {
    std::string block = HeaderText(dataOffset, start, duration, sps, station, channel);
    // A header longer than dataOffset is cut there, and a zero or negative offset gives an empty
    // block.
    block.resize(dataOffset > 0 ? static_cast<std::size_t>(dataOffset) : 0, '\0');
    return block;
}

std::string DataFileRelativeName(std::string_view station, std::string_view channel,
                                 const LocalTime& start) {
    const std::string sta(station);
    const std::string ch(channel);
    // %3s pads short codes with leading spaces and does not cut longer ones. The start hour is
    // printed twice, once as the directory and once in the name, whose date part is day, month,
    // year.
    return sql::Format("%s/%02d/%02d%02d%04d-%02d%02d%02d-%3s.%3s", sta.c_str(), start.hour,
                       start.day, start.month, start.year, start.hour, start.minute, start.second,
                       ch.c_str(), sta.c_str());
}

namespace {

std::string WithBackslashes(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string WithSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    // An empty prefix never matches, so an empty data directory does not count as a prefix of
    // every path.
    return !prefix.empty() && s.size() >= prefix.size() &&
           strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

std::string ResolveDataPath(std::string_view dataDir, std::string_view cpath) {
    // Catalogue paths come from Windows and Linux writers alike: compare both
    // sides with one separator.
    std::string path = WithBackslashes(cpath);
    const std::string dir = WithBackslashes(dataDir);
    // A leading separator or a drive form such as "C:" marks the path as absolute.
    const bool absolute = (!path.empty() && path[0] == '\\') || (path.size() > 1 && path[1] == ':');
    // Example: dataDir "/data" and CPATH "AB\03\x.AB" become "\data\AB\03\x.AB" and then
    // "/data/AB/03/x.AB".
    if (!absolute && !StartsWithNoCase(path, dir)) {
        std::string prefixed = dir;
        if (!prefixed.empty() && prefixed.back() != '\\') prefixed += '\\';
        path = prefixed + path;
    }
    return WithSlashes(std::move(path));
}

std::string CataloguePath(std::string_view dataDir, std::string_view path) {
    std::string p = WithSlashes(std::string(path));
    std::string dir = WithSlashes(std::string(dataDir));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Requiring a separator right after the directory keeps "/data2/x" from counting as below
    // "/data". Example: dir "/data/" and path "/data/AB/x" give "AB/x".
    if (!dir.empty() && p.size() > dir.size() && p[dir.size()] == '/' && StartsWithNoCase(p, dir))
        return p.substr(dir.size() + 1);
    return p;
}

}  // namespace kvt
