#include "dblib/sql_text.h"

#include "dblib/db_schema.h"
#include "dblib/odbc_statement.h"

#include <strings.h>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kvt {

// Each character is copied, and a single quote gets a second one: it's becomes it''s. Nothing else
// is changed, backslashes included.
std::string SqlQuote(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

}  // namespace kvt

namespace kvt::sql {

std::string Format(const char* format, ...) {
    // Statement texts nearly always fit the buffer: one formatting run; only
    // a longer text is formatted a second time, into a string of its length.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // The first vsnprintf works on a copy, because a consumed va_list cannot be used again; args
    // stays untouched for a second run.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    std::string out;
    // n is the full length the text needs. Below 1024 the text fits the buffer and is kept; an
    // error (n < 0) or an empty text leaves out empty.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

std::string Fixed4(double value) {
    // The C formatter works through multi-precision arithmetic for every
    // "%.4f"; std::to_chars gives the same, correctly rounded digits (it is
    // defined as printf's output in the "C" locale) in a fraction of the time.
    // The largest double needs 309 digits before the point.
    char buffer[400];
    // Fixed form, 4 decimals: 2.5 becomes "2.5000".
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    // If to_chars reports no room, the C formatter writes the text instead, so a value is never
    // cut.
    if (r.ec != std::errc()) return Format("%.4f", value);
    return std::string(buffer, r.ptr);
}

bool NoLocationCode(std::string_view locationCode) {
    return locationCode.empty() || locationCode == "??";
}

std::string LocationCodeCondition(std::string_view lcodeColumn, std::string_view locationCode) {
    const std::string column(lcodeColumn);
    if (NoLocationCode(locationCode))
        return Format("(%s='?\?' or %s is null)", column.c_str(), column.c_str());
    return Format("%s='%s'", column.c_str(), SqlQuote(locationCode).c_str());
}

std::string DerivedTableAlias(std::string_view dbmsName, std::string_view dbmsVersion) {
    // Copies are made because strncasecmp and atoi need NUL-terminated texts, which a string_view
    // does not promise.
    const std::string name(dbmsName);
    const std::string version(dbmsVersion);
    // Old MySQL servers and Oracle reject "as" before a derived table's alias.
    const bool oldMySql = name.size() >= 5 && strncasecmp(name.c_str(), "mysql", 5) == 0 &&
                          std::atoi(version.c_str()) < 5;
    const bool oracle = name.size() >= 6 && strncasecmp(name.c_str(), "oracle", 6) == 0;
    // atoi reads only the leading integer of the version text, so the major version alone decides.
    // Names match by case-insensitive prefix, so any capitalisation counts.
    return (oldMySql || oracle) ? " " : "as tmp_filelist";
}

bool BackslashEscapesByDefault(std::string_view dbmsName) {
    // The size check comes first, so strncasecmp never reads past the end of dbmsName.
    auto startsWith = [&](std::string_view prefix) {
        return dbmsName.size() >= prefix.size() &&
               strncasecmp(dbmsName.data(), prefix.data(), prefix.size()) == 0;
    };
    return startsWith("mysql") || startsWith("mariadb");
}

// nullif turns an empty mode list into NULL, which concat_ws skips. Modes "A,B" become
// "A,B,NO_BACKSLASH_ESCAPES".
std::string NoBackslashEscapesStatement() {
    // concat_ws leaves out the NULL of an empty mode list, so no leading comma.
    return "set session sql_mode=concat_ws(',',nullif(@@session.sql_mode,''),"
           "'NO_BACKSLASH_ESCAPES')";
}

// where 1=0 returns no rows, so the query is cheap, yet it fails when the table or column is
// unknown.
std::string ProbeQuery(const CDbSchema& s) {
    return Format("select %s from %s where 1=0", s.fileList.TBEGIN, s.fileList.name);
}

std::string IntervalQuery(const CDbSchema& s, std::string_view station, std::string_view channel,
                          std::string_view locationCode, double timeBegin, double timeEnd,
                          bool useTend, std::string_view alias) {
    const auto& f = s.fileList;
    const std::string sta = SqlQuote(station);
    const std::string ch = SqlQuote(channel);
    const std::string lc = SqlQuote(locationCode);
    const std::string as(alias);
    // Inner query: the channel's files starting within a day either side of
    // timeBegin; outer query: the overlap test on the derived table. The four
    // times are the templates' "%.4f" values, written by Fixed4 and pasted as
    // text.
    const std::string lo = Fixed4(timeBegin - 86400);
    const std::string hi = Fixed4(timeBegin + 86400);
    const std::string from = Fixed4(timeBegin);
    const std::string to = Fixed4(timeEnd);
    const bool none = NoLocationCode(locationCode);
    // With TEND, the outer test is TEND > from and TBEGIN < to: a file from 900 to 1100 overlaps a
    // request from 1000 to 2000.
    if (useTend && none)
        return Format(
            "select %s,%s,%s,%s,%s,%s from (select * from %s where %s='%s' and %s='%s' and "
            "(%s='?\?' or %s is null) and (%s>%s) and (%s<%s)) %s where (%s>%s and "
            "%s<%s) order by %s",
            f.TBEGIN, f.SPS, f.TQTY, f.DATATYPE, f.FOFF, f.CPATH, f.name, f.STA, sta.c_str(), f.CH,
            ch.c_str(), f.LCODE, f.LCODE, f.TBEGIN, lo.c_str(), f.TBEGIN, hi.c_str(), as.c_str(),
            f.TEND, from.c_str(), f.TBEGIN, to.c_str(), f.TBEGIN);
    if (useTend)
        return Format(
            "select %s,%s,%s,%s,%s,%s from (select * from %s where %s='%s' and %s='%s' and "
            "%s='%s' and (%s>%s) and (%s<%s)) %s where (%s>%s and %s<%s) order by %s",
            f.TBEGIN, f.SPS, f.TQTY, f.DATATYPE, f.FOFF, f.CPATH, f.name, f.STA, sta.c_str(), f.CH,
            ch.c_str(), f.LCODE, lc.c_str(), f.TBEGIN, lo.c_str(), f.TBEGIN, hi.c_str(), as.c_str(),
            f.TEND, from.c_str(), f.TBEGIN, to.c_str(), f.TBEGIN);
    // Without TEND, the server computes the end as TBEGIN+TQTY: TBEGIN 900 and TQTY 150 give 1050,
    // which is above 1000, so the row overlaps.
    if (none)
        return Format(
            "select %s,%s,%s,%s,%s,%s from (select * from %s where %s='%s' and %s='%s' and "
            "(%s='?\?' or %s is null) and (%s>%s) and (%s<%s)) %s where (%s+%s>%s and "
            "%s<%s) order by %s",
            f.TBEGIN, f.SPS, f.TQTY, f.DATATYPE, f.FOFF, f.CPATH, f.name, f.STA, sta.c_str(), f.CH,
            ch.c_str(), f.LCODE, f.LCODE, f.TBEGIN, lo.c_str(), f.TBEGIN, hi.c_str(), as.c_str(),
            f.TBEGIN, f.TQTY, from.c_str(), f.TBEGIN, to.c_str(), f.TBEGIN);
    return Format(
        "select %s,%s,%s,%s,%s,%s from (select * from %s where %s='%s' and %s='%s' and "
        "%s='%s' and (%s>%s) and (%s<%s)) %s where (%s+%s>%s and %s<%s) order by %s",
        f.TBEGIN, f.SPS, f.TQTY, f.DATATYPE, f.FOFF, f.CPATH, f.name, f.STA, sta.c_str(), f.CH,
        ch.c_str(), f.LCODE, lc.c_str(), f.TBEGIN, lo.c_str(), f.TBEGIN, hi.c_str(), as.c_str(),
        f.TBEGIN, f.TQTY, from.c_str(), f.TBEGIN, to.c_str(), f.TBEGIN);
}

std::string LatestFileQuery(const CDbSchema& s, std::string_view station, std::string_view channel,
                            std::string_view locationCode) {
    const auto& f = s.fileList;
    const std::string sta = SqlQuote(station);
    const std::string ch = SqlQuote(channel);
    // LDDATE descending, then TBEGIN descending among equal LDDATEs, puts the latest file in the
    // first row.
    if (NoLocationCode(locationCode))
        return Format(
            "select %s,%s,%s,%s from %s where %s='%s' and %s='%s' and (%s='?\?' or %s is null) "
            "order by %s desc,%s desc",
            f.FOFF, f.TBEGIN, f.TQTY, f.CPATH, f.name, f.STA, sta.c_str(), f.CH, ch.c_str(),
            f.LCODE, f.LCODE, f.LDDATE, f.TBEGIN);
    const std::string lc = SqlQuote(locationCode);
    return Format(
        "select %s,%s,%s,%s from %s where %s='%s' and %s='%s' and %s='%s' order by %s desc,%s "
        "desc",
        f.FOFF, f.TBEGIN, f.TQTY, f.CPATH, f.name, f.STA, sta.c_str(), f.CH, ch.c_str(), f.LCODE,
        lc.c_str(), f.LDDATE, f.TBEGIN);
}

namespace {

// Shared builder of both data-end queries: it selects the channel's rows of path. byDate chooses
// the order (FOFF descending, or LDDATE then TBEGIN descending), and NoLocationCode chooses the
// location-code condition.
std::string DataEndQuery(const CDbSchema& s, std::string_view station, std::string_view channel,
                         std::string_view locationCode, std::string_view path, bool byDate) {
    const auto& f = s.fileList;
    const std::string sta = SqlQuote(station);
    const std::string ch = SqlQuote(channel);
    const std::string p = SqlQuote(path);
    const std::string lc = SqlQuote(locationCode);
    const bool none = NoLocationCode(locationCode);
    if (!byDate && none)
        return Format(
            "select %s,%s,%s,%s,%s from %s where %s='%s' and %s='%s' and (%s='?\?' or %s is null) "
            "and %s='%s' order by %s desc",
            f.FOFF, f.SPS, f.TBEGIN, f.TQTY, f.DATATYPE, f.name, f.STA, sta.c_str(), f.CH,
            ch.c_str(), f.LCODE, f.LCODE, f.CPATH, p.c_str(), f.FOFF);
    if (!byDate)
        return Format(
            "select %s,%s,%s,%s,%s from %s where %s='%s' and %s='%s' and %s='%s' and %s='%s' "
            "order by %s desc",
            f.FOFF, f.SPS, f.TBEGIN, f.TQTY, f.DATATYPE, f.name, f.STA, sta.c_str(), f.CH,
            ch.c_str(), f.LCODE, lc.c_str(), f.CPATH, p.c_str(), f.FOFF);
    if (none)
        return Format(
            "select %s,%s,%s,%s,%s from %s where %s='%s' and %s='%s' and (%s='?\?' or %s is null) "
            "and %s='%s' order by %s desc,%s desc",
            f.FOFF, f.SPS, f.TBEGIN, f.TQTY, f.DATATYPE, f.name, f.STA, sta.c_str(), f.CH,
            ch.c_str(), f.LCODE, f.LCODE, f.CPATH, p.c_str(), f.LDDATE, f.TBEGIN);
    return Format(
        "select %s,%s,%s,%s,%s from %s where %s='%s' and %s='%s' and %s='%s' and %s='%s' order "
        "by %s desc,%s desc",
        f.FOFF, f.SPS, f.TBEGIN, f.TQTY, f.DATATYPE, f.name, f.STA, sta.c_str(), f.CH, ch.c_str(),
        f.LCODE, lc.c_str(), f.CPATH, p.c_str(), f.LDDATE, f.TBEGIN);
}

}  // namespace

std::string DataEndByOffsetQuery(const CDbSchema& s, std::string_view station,
                                 std::string_view channel, std::string_view locationCode,
                                 std::string_view path) {
    return DataEndQuery(s, station, channel, locationCode, path, false);
}

std::string DataEndByDateQuery(const CDbSchema& s, std::string_view station,
                               std::string_view channel, std::string_view locationCode,
                               std::string_view path) {
    return DataEndQuery(s, station, channel, locationCode, path, true);
}

}  // namespace kvt::sql
