/*
 * After each redraw pass, AfterPass counts the pass and feeds every channel's health to the
 * HealthLog, writing the lines it returns when warnings logging is on. When a board is given, it
 * rereads DELAY from the settings file and publishes a fresh WebSnapshot with the pass picture and
 * a report built by ReportOf. ReportOf copies the pass window, the stall flag and each channel's
 * outcome into the web report.
 */
#include "viewer/app/pass_publisher.h"

#include "common/event_log.h"
#include "common/profile.h"
#include "common/settings_keys.h"
#include "viewer/web/monitor_server.h"
#include "viewer/window/refresh_titles.h"

#include <memory>

namespace kvt::viewer {

web::PassReport ReportOf(const RedrawResult& pass, double finished, double seconds, long long count,
                         int delaySeconds) {
    web::PassReport r;
    r.windowStart = pass.windowStart;
    r.windowEnd = pass.windowEnd;
    r.finished = finished;
    r.seconds = seconds;
    r.count = count;
    r.lateThreshold = pass.lateThreshold;
    r.delaySeconds = delaySeconds;
    r.stalled = pass.stalled;
    for (std::size_t i = 0; i < pass.channels.size(); ++i) {
        const ChannelOutcome& c = pass.channels[i];
        web::ChannelReport ch;
        ch.index = static_cast<int>(i);
        ch.station = c.name;
        ch.channel = c.ch;
        ch.location = c.lcode;
        ch.state = c.health.state;
        // latestTimes may be shorter than channels; newest is assigned only for a time above 0, so
        // a missing or zero entry is never reported as a time.
        const double newest = i < pass.latestTimes.size() ? pass.latestTimes[i] : 0;
        if (newest > 0) ch.newest = newest;
        ch.latency = c.health.latency;
        // A status text wins; lateText is shown only when statusText is empty.
        ch.text = !c.statusText.empty() ? c.statusText : c.lateText;
        r.channels.push_back(std::move(ch));
    }
    return r;
}

PassPublisher::PassPublisher(web::SnapshotBoard* board, std::string settingsPath)
    : board_(board), settingsPath_(std::move(settingsPath)) {}

void PassPublisher::AfterPass(const RedrawResult& pass, double seconds) {
    // Counted before the board check, so count_ numbers every pass, including those made without a
    // web server.
    ++count_;
    std::vector<HealthEntry> entries;
    entries.reserve(pass.channels.size());
    for (const ChannelOutcome& c : pass.channels)
        entries.push_back({c.name, c.ch, c.lcode, c.health});
    const std::vector<std::string> lines = log_.Update(entries);
    if (LogWarningsOn())
        for (const std::string& line : lines) WriteLog(line);
    if (board_ == nullptr) return;
    // Reloaded on every pass, so a changed DELAY reaches the web report without a restart.
    const Profile settings = Profile::Load(settingsPath_);
    const int delay = DelayFromSetting(settings.Text(keys::Delay));
    auto snapshot = std::make_shared<web::WebSnapshot>();
    snapshot->report = ReportOf(pass, web::WebClockNow(), seconds, count_, delay);
    snapshot->picture = pass.image;
    board_->Publish(std::move(snapshot));
}

}  // namespace kvt::viewer
