#pragma once
// One displayed channel as its settings section "STA<i>" describes it for one
// pass. Read from a settings snapshot; no database.

#include "common/profile.h"

#include <string>

namespace kvt::viewer {

//! One channel as read from section STA<i> for one pass.
struct ChannelEntry {
    std::string name;    //!< NAME, at most 7 characters
    std::string ch;      //!< CH
    std::string lcode;   //!< LCODE ("??" by default)
    std::string filter;  //!< FILTER text as read (shown in the label even when invalid)
    std::string scale;   //!< SCALE text of the channel (may be empty)
};

//! Reads the keys of channel index from the settings snapshot.
ChannelEntry ReadChannel(const Profile& settings, int index);

}  // namespace kvt::viewer
