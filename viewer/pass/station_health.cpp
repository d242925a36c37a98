/*
 * Maps what the pass found about a channel to one health state through a fixed order of checks,
 * and turns states, latencies and the newest catalogue time into names and display texts.
 * EvaluateHealth gives each channel's state, FeedStalled judges the whole set, and DurationText
 * builds the spans that both text functions use.
 */
#include "viewer/pass/station_health.h"

#include "common/time_values.h"

#include <cstdio>

namespace kvt::viewer {

std::string_view HealthStateName(HealthState state) {
    switch (state) {
        case HealthState::NotDescribed:
            return "not_described";
        case HealthState::NoData:
            return "no_data";
        case HealthState::Lag:
            return "lag";
        case HealthState::Error:
            return "error";
        case HealthState::Late:
            return "late";
        case HealthState::Ok:
            return "ok";
    }
    // Reached only by a value outside the named enumerators; such a value is named like Error.
    return "error";
}

ChannelHealth EvaluateHealth(const ChannelFindings& f, double windowStart, double utcNow,
                             int lateThreshold) {
    // The checks run from catalogue failure downwards and the first match wins, so a channel whose
    // catalogue questions failed is Error even when it has data. Latency is set whenever newest is
    // above 0, whatever state follows.
    ChannelHealth h;
    if (f.newest > 0) h.latency = utcNow - f.newest;
    if (f.catalogueFailed) {
        h.state = HealthState::Error;
    } else if (!f.described) {
        h.state = HealthState::NotDescribed;
    } else if (!f.usableData || f.newest <= 0) {
        h.state = HealthState::NoData;
    } else if (f.failed) {
        h.state = HealthState::Error;
    } else if (windowStart > f.newest) {
        // The pass's own rule for the lag text: the newest data end before the window.
        h.state = HealthState::Lag;
    } else if (lateThreshold > 0 && *h.latency > lateThreshold) {
        // latency holds a value here because newest <= 0 already ended at NoData. Example: window
        // start 900, now 1000, threshold 60: newest 950 gives latency 50 and Ok; newest 930 gives
        // 70 and Late.
        h.state = HealthState::Late;
    } else {
        h.state = HealthState::Ok;
    }
    return h;
}

bool HasData(HealthState state) {
    return state == HealthState::Lag || state == HealthState::Error || state == HealthState::Late ||
           state == HealthState::Ok;
}

bool FeedStalled(std::span<const ChannelHealth> channels) {
    bool withData = false;
    for (const ChannelHealth& c : channels) {
        if (!HasData(c.state)) continue;
        // One ok channel settles it and channels without data are skipped, so [NoData, Late, Lag]
        // is stalled, [Late, Ok] is not, and an empty span is not.
        if (c.state == HealthState::Ok) return false;
        withData = true;
    }
    return withData;
}

std::string DurationText(double seconds) {
    // Example: 90061 s gives 1 day and 3661 s left, so 01:01:01 after the one-day form; -5 s gives
    // 00:00:00.
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    const long long days = whole / 86400;
    long long rem = whole % 86400;
    const int hours = static_cast<int>(rem / 3600);
    rem %= 3600;
    const int minutes = static_cast<int>(rem / 60);
    const int secs = static_cast<int>(rem % 60);
    char text[64];
    if (days == 0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%lld %s - %02d:%02d:%02d", days,
                      days == 1 ? "сутки" : "суток", hours, minutes, secs);
    return text;
}

std::string LateText(double latencySeconds) {
    return "Отставание данных " + DurationText(latencySeconds);
}

std::string StallText(double newest, double utcNow) {
    return "Нет новых данных: последние в базе " + FormatTimeSeconds(newest) + " UTC, " +
           DurationText(utcNow - newest) + " назад";
}

}  // namespace kvt::viewer
