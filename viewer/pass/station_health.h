#pragma once
// Health of every channel after a redraw pass: a state and the latency of its
// newest data against the clock, whatever the window mode. Pure: it works on
// what the pass found out (description, data, newest data time, window) and on
// UTC now; no Qt, no database.
//
// A station that stops is otherwise flagged only once its newest data are
// older than the whole window, and with the window ending at the newest data
// of the catalogue (MODE 0) a stalled feed freezes every band into a healthy
// looking picture. The latency against now tells both apart.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvt::viewer {

//! Health states, from the worst kind of trouble to none.
enum class HealthState {
    NotDescribed,  //!< SITECHAN does not describe the channel
    NoData,        //!< described, but the catalogue has no usable data for it
    Lag,           //!< newest data before the window start: the lag text is drawn
    Error,         //!< reading or drawing the channel, or its catalogue questions, failed
    Late,          //!< data reach into the window, but the latency exceeds the threshold
    Ok,            //!< data reach into the window and are recent enough
};

//! Every state, in the order of the enum (for tables and metrics).
inline constexpr HealthState kAllHealthStates[] = {
    HealthState::NotDescribed, HealthState::NoData, HealthState::Lag,
    HealthState::Error,        HealthState::Late,   HealthState::Ok,
};

//! Name of a state as the web page, the status document and the metrics give
//! it: "not_described", "no_data", "lag", "error", "late", "ok".
std::string_view HealthStateName(HealthState state);

//! What the pass found out about one channel.
struct ChannelFindings {
    bool described = false;   //!< SITECHAN gave a rate (not the not-described text)
    bool usableData = false;  //!< the catalogue has data and a rate a window can be drawn with
    double newest = 0;        //!< epoch s of the newest data (latest-time scan); <= 0: none
    bool failed = false;      //!< the channel's read or drawing failed
    //! The catalogue did not answer the channel's questions: nothing else is known.
    bool catalogueFailed = false;
};

//! Health of one channel.
struct ChannelHealth {
    HealthState state = HealthState::NoData;
    //! UTC now - newest data time, s; empty when the catalogue has no data
    //! time for the channel. Negative when the data are stamped in the future.
    std::optional<double> latency;
};

//! Health of one channel for a window starting at windowStart (epoch s) at
//! utcNow (epoch s). lateThreshold: seconds of latency above which a channel
//! whose data reach into the window is late; 0 or less: never late.
ChannelHealth EvaluateHealth(const ChannelFindings& findings, double windowStart, double utcNow,
                             int lateThreshold);

//! True when a channel in this state has data in the catalogue.
bool HasData(HealthState state);

//! The feed has stalled: at least one channel has data, and none of those
//! is ok (every one is late, lagging or failed).
bool FeedStalled(std::span<const ChannelHealth> channels);

//! A span of seconds as the lag texts give it: "hh:mm:ss", "1 сутки -
//! hh:mm:ss", "N суток - hh:mm:ss" (whole seconds, cut towards zero;
//! negative spans count as 0).
std::string DurationText(double seconds);

//! Red text of a late channel: the lag text's own form with the latency,
//! "Отставание данных hh:mm:ss" (or the day forms).
std::string LateText(double latencySeconds);

//! Text of a stalled feed: the newest data time of the whole catalogue
//! (epoch s, shown in UTC) and how long before utcNow that was.
std::string StallText(double newest, double utcNow);

}  // namespace kvt::viewer
