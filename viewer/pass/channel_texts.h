#pragma once
// The texts of one channel in a redraw pass: the status texts drawn centred in
// its band and the lines it writes to the event log. Pure.

#include "viewer/pass/channel_entry.h"

#include <string>
#include <string_view>

namespace kvt::viewer {

//! Status text of a channel whose newest data (latestTime, epoch s) are older
//! than the window start: the lag between window end and newest data.
std::string LagText(double windowEnd, double latestTime, bool noCatalogueData,
                    std::string_view name, std::string_view ch, std::string_view lcode);

//! Text of a channel for which the catalogue holds no data.
std::string NoDataText(std::string_view name, std::string_view ch, std::string_view lcode);

//! Text of a channel that SITECHAN does not describe.
std::string NotDescribedText(std::string_view name, std::string_view ch, std::string_view lcode);

//! Text of a channel whose catalogue questions failed (the database did not
//! answer): whether it is described or has data is not known. Drawn in red.
std::string CatalogueFailedText(std::string_view name, std::string_view ch, std::string_view lcode);

//! The warning of an N# above the channel limit: asked channels were asked
//! for, the first `limit` are drawn.
std::string ChannelCountCutLine(int asked, int limit);

//! Calendar fields of a time, for texts (UTC).
struct CalendarFields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    float seconds = 0;
};

//! Text of a channel whose read returned nothing although its newest data
//! are not before the window start (leading and trailing blank kept).
std::string FutureText(std::string_view name, std::string_view ch, std::string_view lcode,
                       const CalendarFields& latest);

//! Text of a channel whose catalogue names files for the window of which
//! none could be read (missing, unreadable, not a regular file, outside the
//! data directory).
std::string NoFileAccessText(std::string_view name, std::string_view ch, std::string_view lcode);

//! Warning of a data file that could not be read: "[WARNING]: Data file not
//! read (NAME::CH::LCODE): path: reason".
std::string UnreadableFileLine(const ChannelEntry& e, std::string_view path,
                               std::string_view reason);

//! "NAME::CH::LCODE", the channel as the log lines name it.
std::string ChannelCodes(const ChannelEntry& e);

//! "NAME::CH::LCODE (from - to)" with the times (epoch s) as "%.2f".
std::string SpanText(const ChannelEntry& e, double from, double to);

//! "Filter [FILTER] applied (NAME::CH::LCODE)".
std::string FilterAppliedLine(const ChannelEntry& e);

//! "[WARNING]: Filter [FILTER] not applied (codes): reason; drawn unfiltered" for a
//! FILTER whose design cannot be run.
std::string RefusedFilterLine(const ChannelEntry& e, std::string_view reason);

//! Warning of a segment that begins before the window start (segBegin epoch
//! s, segQty s; windowStart epoch s, nsec s).
std::string IncorrectTimeLine(const ChannelEntry& e, double segBegin, double segQty,
                              double windowStart, int nsec);

//! The line of a channel whose reading or drawing failed (from, to: epoch s).
std::string UnhandledExceptionLine(const ChannelEntry& e, double from, double to);

//! The line of a channel whose FILELIST rate differs from its SITECHAN rate.
std::string RatesDifferLine(const ChannelEntry& e);

}  // namespace kvt::viewer
