#pragma once
// SQL texts of the monitor's per-channel catalogue lookups: a channel's sample
// rate as SITECHAN describes it and as FILELIST catalogues it, its newest data
// time, and the event times of a station within a window. These texts write
// the location-code condition in the monitor's own form "(C is null or
// C='??')". Names from a CDbSchema, values quoted. Pure.

#include <string>
#include <string_view>

namespace kvt {
class CDbSchema;
}

namespace kvt::sql {

//! Where a channel's sample rate is looked up.
enum class RateSource {
    SiteChan,  //!< the channel's description (SITECHAN.SPS, channel column CHAN)
    FileList,  //!< the catalogued files (FILELIST.SPS, channel column CH); the first row counts
};

//! "select SPS from <table> where STA='..' and <CH|CHAN>='..' and <location code>".
std::string SampleRateQuery(const CDbSchema& s, RateSource source, std::string_view station,
                            std::string_view channel, std::string_view locationCode);

//! Newest data time of a channel: max(TEND) when useTend, else
//! max(TBEGIN+TQTY), aliased maxt.
std::string LatestTimeQuery(const CDbSchema& s, std::string_view station, std::string_view channel,
                            std::string_view locationCode, bool useTend);

//! Event times of a station between start and end (epoch s, both included),
//! in ascending order: "select TBEGIN from EVENTLIST where (TBEGIN between ..
//! and ..) and STA='..' order by TBEGIN".
std::string EventTimesQuery(const CDbSchema& s, std::string_view station, double start, double end);

}  // namespace kvt::sql
