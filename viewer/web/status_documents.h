#pragma once
// The two machine-readable documents of the web side, made from one pass
// report: /status.json and the Prometheus text exposition of /metrics. Pure.

#include "viewer/web/pass_report.h"

#include <string>

namespace kvt::viewer::web {

//! The status document:
//! {"window": {"start": E, "end": E}, "pass": {"finished": E, "seconds": S,
//!  "count": N}, "late_threshold": S, "channels": [{"index": i, "station":
//!  "...", "channel": "...", "location": "...", "state": "...", "newest": E
//!  or null, "latency_seconds": S or null, "text": "..."}]}
//! (E: epoch seconds UTC). Before the first pass the window and the pass
//! times are null and the channel list is empty. One line, ending in a line feed.
std::string StatusJson(const PassReport& report);

//! The metrics in the Prometheus text format (version 0.0.4):
//! kvtview_channel_latency_seconds, kvtview_channel_up (1 when ok) and
//! kvtview_channel_state (one series per state, 1 for the current one), each
//! labelled station, channel, location; kvtview_pass_duration_seconds,
//! kvtview_passes_total and kvtview_last_pass_timestamp_seconds. A channel
//! configured twice is given once (its first entry): series must be unique.
std::string MetricsText(const PassReport& report);

//! Content type of MetricsText.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace kvt::viewer::web
