/*
 * Builds the per-channel lookups on FILELIST, SITECHAN and EVENTLIST. Most of them come from one
 * select over station, channel and location code. The tables name their columns differently, so
 * each builder passes its own names to ChannelSelect. Values are quoted with SqlQuote, and times
 * are written with Fixed4.
 */
#include "dblib/sql_text_channel.h"

#include "dblib/db_schema.h"
#include "dblib/sql_text.h"

namespace kvt::sql {
namespace {

// "select <selected> from <table> where STA='..' and <ch>='..' and <location code>".
std::string ChannelSelect(std::string_view selected, const char* table, const char* staColumn,
                          const char* chColumn, const char* lcodeColumn, std::string_view station,
                          std::string_view channel, std::string_view locationCode) {
    const std::string what(selected);
    const std::string sta = SqlQuote(station);
    const std::string ch = SqlQuote(channel);
    if (NoLocationCode(locationCode))
        return Format("select %s from %s where %s='%s' and %s='%s' and (%s is null or %s='?\?')",
                      what.c_str(), table, staColumn, sta.c_str(), chColumn, ch.c_str(),
                      lcodeColumn, lcodeColumn);
    const std::string lc = SqlQuote(locationCode);
    return Format("select %s from %s where %s='%s' and %s='%s' and %s='%s'", what.c_str(), table,
                  staColumn, sta.c_str(), chColumn, ch.c_str(), lcodeColumn, lc.c_str());
}

}  // namespace

std::string SampleRateQuery(const CDbSchema& s, RateSource source, std::string_view station,
                            std::string_view channel, std::string_view locationCode) {
    // SITECHAN's channel column is CHAN and FILELIST's is CH. Any source other than SiteChan is
    // looked up in FILELIST.
    if (source == RateSource::SiteChan) {
        const auto& t = s.siteChan;
        return ChannelSelect(t.SPS, t.name, t.STA, t.CHAN, t.LCODE, station, channel, locationCode);
    }
    const auto& f = s.fileList;
    return ChannelSelect(f.SPS, f.name, f.STA, f.CH, f.LCODE, station, channel, locationCode);
}

std::string LatestTimeQuery(const CDbSchema& s, std::string_view station, std::string_view channel,
                            std::string_view locationCode, bool useTend) {
    const auto& f = s.fileList;
    // The end expression goes inside max(): without TEND, rows 100+60 and 200+60 give maxt 260.
    const std::string end = useTend ? std::string(f.TEND) : Format("%s+%s", f.TBEGIN, f.TQTY);
    return ChannelSelect("max(" + end + ") as maxt", f.name, f.STA, f.CH, f.LCODE, station, channel,
                         locationCode);
}

// Only the station and the time window restrict events; no channel or location code is tested.
std::string EventTimesQuery(const CDbSchema& s, std::string_view station, double start,
                            double end) {
    const auto& e = s.eventList;
    return Format("select %s from %s where (%s between %s and %s) and %s='%s' order by %s",
                  e.TBEGIN, e.name, e.TBEGIN, Fixed4(start).c_str(), Fixed4(end).c_str(), e.STA,
                  SqlQuote(station).c_str(), e.TBEGIN);
}

}  // namespace kvt::sql
