#pragma once
// What one redraw pass tells the web side: the window, the pass itself and
// every channel's health with the text drawn in its band. Plain data, made by
// the refresh cycle after each pass and read by the web server's formatters.

#include "viewer/pass/station_health.h"

#include <optional>
#include <string>
#include <vector>

namespace kvt::viewer::web {

//! One channel of a pass.
struct ChannelReport {
    int index = 0;         //!< channel index (section STA<index>)
    std::string station;   //!< NAME
    std::string channel;   //!< CH
    std::string location;  //!< LCODE as read ("??": none)
    HealthState state = HealthState::NoData;
    std::optional<double> newest;   //!< epoch s of the newest data; empty: none
    std::optional<double> latency;  //!< s, UTC now - newest; empty: no data time
    std::string text;               //!< the status (or late) text drawn in the band; empty: none
};

//! One finished pass. A report with count 0 stands for "no pass yet".
struct PassReport {
    double windowStart = 0;               //!< epoch s
    double windowEnd = 0;                 //!< epoch s
    double finished = 0;                  //!< epoch s (UTC, with fractions) when the pass ended
    double seconds = 0;                   //!< duration of the pass, s
    long long count = 0;                  //!< passes finished since the program started
    int lateThreshold = 0;                //!< SYSTEM LATE as used, s (0 or less: late is off)
    int delaySeconds = 30;                //!< seconds between passes as the cycle uses them
    bool stalled = false;                 //!< every channel with data is late or worse
    std::vector<ChannelReport> channels;  //!< in channel order
};

}  // namespace kvt::viewer::web
