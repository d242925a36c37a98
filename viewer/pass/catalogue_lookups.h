#pragma once
// The catalogue lookups of a redraw pass for one channel: its sample rate
// (SITECHAN checked against FILELIST), its newest data time and the event
// times of its station. Every lookup checks the connection first and
// reconnects when the probe fails; a failing statement writes its diagnostic
// text to the event log and counts as "no value".

#include "common/profile.h"
#include "common/settings_keys.h"

#include <array>
#include <string>
#include <vector>

namespace kvt::viewer {

class ViewerSession;

//! Result of LookupSampleRate.
struct RateLookup {
    //! Rate to draw with (samples/s): 0 when SITECHAN does not describe the
    //! channel, -1 when it is described but FILELIST has no rate for it.
    double rate = 0;
    double sitechanRate = 0;   //!< SITECHAN rate, cut to 2 decimals (0: none)
    double catalogueRate = 0;  //!< FILELIST rate of the first row, cut to 2 decimals
    bool rateMatch = false;    //!< the two rates are equal
};

//! Newest data time per channel: epoch s, 0 when the catalogue has none, -1
//! when the channel was not asked (NAME or CH missing).
using LatestTimeTable = std::array<double, keys::kMaxChannels>;

//! Checks the catalogue connection (Probe) and reconnects when it is lost;
//! after a reconnect the viewer's schema registry is refreshed against the new
//! connection. Returns false when no connection could be made; after one
//! failed reconnect it returns false at once until the next pass begins. The
//! first failed reconnect of an outage logs "connection lost: <diagnostic>",
//! the first successful one after it "connection back".
bool EnsureConnected(ViewerSession& session);

//! Catalogue questions of the session that failed for want of a connection so
//! far; a channel whose questions raised the count could not be judged.
long long FailedQuestions(ViewerSession& session);

//! Sample rate of a channel (see RateLookup).
RateLookup LookupSampleRate(ViewerSession& session, const std::string& name, const std::string& ch,
                            const std::string& lcode);

//! Newest data time of one channel (epoch s, cut to 4 decimals); 0 when the
//! catalogue has none or the query failed. LCODE is read from the snapshot.
double LatestDataTime(ViewerSession& session, const Profile& settings, const std::string& name,
                      const std::string& ch, int index);

//! Fills table (-1 for channels without NAME or CH, else their newest data
//! time, 0 when unknown) for channels 0..count-1 (at most the table's size)
//! and returns the largest entry (0 when none is positive).
double ScanLatestTimes(ViewerSession& session, const Profile& settings, int count,
                       LatestTimeTable& table);

//! Event times (epoch s, cut to 4 decimals, ascending) of station name within
//! [start, end]; rows without a time are left out. Empty when the query failed.
std::vector<double> EventTimes(ViewerSession& session, const std::string& name, double start,
                               double end);

}  // namespace kvt::viewer
