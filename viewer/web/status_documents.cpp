/*
 * Formats a PassReport as the JSON status document and as the metrics text with HELP and TYPE
 * lines. Both are built by plain string appends and end with a newline. The metrics are written
 * once per distinct station, channel and location, while the JSON lists every configured channel
 * entry.
 */
#include "viewer/web/status_documents.h"

#include "viewer/web/text_format.h"

#include <set>
#include <tuple>

namespace kvt::viewer::web {
namespace {

// An absent value becomes JSON null; a present one goes through Number with "null" as its second
// argument.
std::string Optional(const std::optional<double>& x) { return x ? Number(*x, "null") : "null"; }

std::string Labels(const ChannelReport& c) {
    // Each value is passed through LabelValue before it is put in quotes.
    return "station=\"" + LabelValue(c.station) + "\",channel=\"" + LabelValue(c.channel) +
           "\",location=\"" + LabelValue(c.location) + "\"";
}

void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

}  // namespace

std::string StatusJson(const PassReport& r) {
    // Before the first pass (count 0), the window and pass times are written as null, while count,
    // late_threshold and the channels are still written.
    const bool passed = r.count > 0;
    std::string out = "{\"window\": {\"start\": ";
    out += passed ? Number(r.windowStart, "null") : "null";
    out += ", \"end\": ";
    out += passed ? Number(r.windowEnd, "null") : "null";
    out += "}, \"pass\": {\"finished\": ";
    out += passed ? Number(r.finished, "null") : "null";
    out += ", \"seconds\": ";
    out += passed ? Number(r.seconds, "null") : "null";
    out += ", \"count\": " + std::to_string(r.count);
    out += "}, \"late_threshold\": " + std::to_string(r.lateThreshold);
    out += ", \"channels\": [";
    bool first = true;
    for (const ChannelReport& c : r.channels) {
        // The comma goes before every entry but the first, so the array has no trailing comma.
        if (!first) out += ", ";
        first = false;
        out += "{\"index\": " + std::to_string(c.index);
        out += ", \"station\": " + JsonString(c.station);
        out += ", \"channel\": " + JsonString(c.channel);
        out += ", \"location\": " + JsonString(c.location);
        out += ", \"state\": " + JsonString(HealthStateName(c.state));
        out += ", \"newest\": " + Optional(c.newest);
        out += ", \"latency_seconds\": " + Optional(c.latency);
        out += ", \"text\": " + JsonString(c.text) + "}";
    }
    out += "]}\n";
    return out;
}

std::string MetricsText(const PassReport& r) {
    // The first entry of a channel configured twice stands for it.
    std::vector<const ChannelReport*> unique;
    // set::emplace reports false for a triple already seen. Two entries with the same station,
    // channel and location yield one series, from the first entry, so no series appears twice.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const ChannelReport& c : r.channels)
        if (seen.emplace(c.station, c.channel, c.location).second) unique.push_back(&c);

    std::string out;
    Family(out, "kvtview_channel_latency_seconds", "gauge",
           "Seconds between the last pass and the channel's newest data in the catalogue.");
    // The HELP and TYPE lines are always written, but only channels with a latency get a sample
    // line.
    for (const ChannelReport* c : unique)
        if (c->latency)
            out +=
                "kvtview_channel_latency_seconds{" + Labels(*c) + "} " + Number(*c->latency) + "\n";
    Family(out, "kvtview_channel_up", "gauge",
           "1 when the channel's data reach into the window and are recent enough, else 0.");
    for (const ChannelReport* c : unique)
        out += "kvtview_channel_up{" + Labels(*c) + "} " +
               (c->state == HealthState::Ok ? "1" : "0") + "\n";
    Family(out, "kvtview_channel_state", "gauge",
           "Health state of the channel: 1 for the current state, 0 for the others.");
    // One line per state in kAllHealthStates for each channel; the channel's own state gets 1 and
    // every other state gets 0.
    for (const ChannelReport* c : unique)
        for (const HealthState s : kAllHealthStates)
            out += "kvtview_channel_state{" + Labels(*c) + ",state=\"" +
                   std::string(HealthStateName(s)) + "\"} " + (c->state == s ? "1" : "0") + "\n";
    Family(out, "kvtview_pass_duration_seconds", "gauge", "Duration of the last redraw pass.");
    // The duration and the last-pass time are left out before the first pass, while passes_total
    // is always written (0 before the first pass).
    if (r.count > 0) out += "kvtview_pass_duration_seconds " + Number(r.seconds) + "\n";
    Family(out, "kvtview_passes_total", "counter", "Redraw passes finished since the start.");
    out += "kvtview_passes_total " + std::to_string(r.count) + "\n";
    Family(out, "kvtview_last_pass_timestamp_seconds", "gauge",
           "UTC time when the last redraw pass finished, epoch seconds.");
    if (r.count > 0) out += "kvtview_last_pass_timestamp_seconds " + Number(r.finished) + "\n";
    return out;
}

}  // namespace kvt::viewer::web
