#pragma once
// Log lines for changes of channel health: one line when a channel leaves the
// ok state or changes from one kind of trouble to another, one when it comes
// back. Pure: it remembers the last state of every channel between passes and
// returns the lines; the caller writes them (at the warnings level).

#include "viewer/pass/station_health.h"

#include <string>
#include <vector>

namespace kvt::viewer {

//! One channel of a pass as the health log sees it.
struct HealthEntry {
    std::string name;   //!< NAME
    std::string ch;     //!< CH
    std::string lcode;  //!< LCODE as read
    ChannelHealth health;
};

//! Remembers the states of the last pass. Not thread-safe: one refresh cycle owns it.
class HealthLog {
public:
    //! Lines for the changes from the previous pass to this one, in channel
    //! order: "Channel AAA::BHZ::?? late 00:12:30", "... lag 01:30:00",
    //! "... no_data", "... not_described", "... error", and "Channel
    //! AAA::BHZ::?? back" when it is ok again. A channel seen for the first
    //! time (or whose codes changed) counts as coming from ok.
    std::vector<std::string> Update(const std::vector<HealthEntry>& channels);

private:
    struct Last {
        std::string identity;
        HealthState state = HealthState::Ok;
    };
    std::vector<Last> last_;
};

//! "hh:mm:ss" or "Nd hh:mm:ss" of a span of seconds, for English log lines.
std::string LogDuration(double seconds);

}  // namespace kvt::viewer
