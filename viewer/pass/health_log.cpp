/*
 * Formats spans for English log lines and turns each pass's channel health states into change
 * lines. HealthLog remembers one state per channel position together with its NAME::CH::LCODE
 * identity. A line is produced only where the state at a position differs from the one remembered
 * from the last pass.
 */
#include "viewer/pass/health_log.h"

#include <cstdio>

namespace kvt::viewer {

std::string LogDuration(double seconds) {
    // Negative spans print as 00:00:00 and fractions are dropped. Example: 90061 s gives 1 day and
    // a remainder of 3661, so "1d 01:01:01".
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    const long long days = whole / 86400;
    const long long rem = whole % 86400;
    char text[48];
    if (days == 0)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", rem / 3600, rem % 3600 / 60,
                      rem % 60);
    else
        std::snprintf(text, sizeof text, "%lldd %02lld:%02lld:%02lld", days, rem / 3600,
                      rem % 3600 / 60, rem % 60);
    return text;
}

std::vector<std::string> HealthLog::Update(const std::vector<HealthEntry>& channels) {
    std::vector<std::string> lines;
    if (last_.size() < channels.size()) last_.resize(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const HealthEntry& e = channels[i];
        const std::string identity = e.name + "::" + e.ch + "::" + e.lcode;
        Last& last = last_[i];
        // A new identity at a position starts from Ok, so a new channel in trouble logs at once
        // and one that is ok logs nothing.
        if (last.identity != identity) last = Last{identity, HealthState::Ok};
        const HealthState now = e.health.state;
        if (now == last.state) continue;
        std::string line = "Channel " + identity + " ";
        if (now == HealthState::Ok) {
            line += "back";
        } else {
            line += HealthStateName(now);
            if ((now == HealthState::Late || now == HealthState::Lag) && e.health.latency)
                line += " " + LogDuration(*e.health.latency);
        }
        lines.push_back(std::move(line));
        last.state = now;
    }
    // Channels no longer shown are forgotten: a channel added again starts afresh.
    last_.resize(channels.size());
    return lines;
}

}  // namespace kvt::viewer
