/*
 * Tests for how a pass judges a channel's health from what it found, whether the whole feed has
 * stalled, the texts shown for lag and stall, and the log that reports only changes of state. Each
 * test walks a table of cases under SCOPED_TRACE, so a failure names its case. EvaluateHealth is
 * given the window start, the current time and the late threshold, and returns a state with an
 * optional latency. FeedStalled and HealthLog take those results in turn.
 */
#include "viewer/pass/station_health.h"
#include "viewer/pass/health_log.h"

#include "common/time_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt::viewer {
namespace {

// The window as the pass computes it: MODE 0 ends at the newest data of the
// catalogue, MODE 1 at UTC now; both 600 s long.
constexpr double kNow = 1'800'000'000;
// Window length in seconds: the window start passed to EvaluateHealth is the chosen end minus
// this.
constexpr int kNsec = 600;

// The table implies this order of checks: not described, then no rows or no data time (NoData),
// then a failed read (Error), then data older than the window start (Lag), then latency above a
// positive threshold (Late), else Ok.
TEST(EvaluateHealth, StateTableOverModesWindowAndThreshold) {
    struct Case {
        const char* why;
        int mode;                // window end: 0 newest in the catalogue, 1 now
        double catalogueNewest;  // newest data of the whole catalogue (MODE 0 window end)
        ChannelFindings f;
        int late;
        HealthState state;
    } cases[] = {
        {"not described, whatever its data",
         1,
         kNow,
         {false, true, kNow - 5, false},
         300,
         HealthState::NotDescribed},
        {"described, no catalogue rows",
         1,
         kNow,
         {true, false, 0, false},
         300,
         HealthState::NoData},
        {"described, rate but no data time",
         1,
         kNow,
         {true, true, 0, false},
         300,
         HealthState::NoData},
        {"read failed", 1, kNow, {true, true, kNow - 5, true}, 300, HealthState::Error},
        {"MODE 1: recent data", 1, kNow, {true, true, kNow - 5, false}, 300, HealthState::Ok},
        {"MODE 1: inside the window, latency over the threshold",
         1,
         kNow,
         {true, true, kNow - 400, false},
         300,
         HealthState::Late},
        {"MODE 1: latency exactly the threshold is not late",
         1,
         kNow,
         {true, true, kNow - 300, false},
         300,
         HealthState::Ok},
        {"MODE 1: threshold 0 turns late off",
         1,
         kNow,
         {true, true, kNow - 400, false},
         0,
         HealthState::Ok},
        {"MODE 1: negative threshold turns late off",
         1,
         kNow,
         {true, true, kNow - 400, false},
         -5,
         HealthState::Ok},
        {"MODE 1: before the window start lags (lag text)",
         1,
         kNow,
         {true, true, kNow - 700, false},
         300,
         HealthState::Lag},
        {"MODE 1: lag wins over late off",
         1,
         kNow,
         {true, true, kNow - 700, false},
         0,
         HealthState::Lag},
        {"MODE 0, fresh feed: the window ends at the newest data",
         0,
         kNow - 2,
         {true, true, kNow - 2, false},
         300,
         HealthState::Ok},
        {"MODE 0, stalled feed: the frozen picture's channels are late",
         0,
         kNow - 3600,
         {true, true, kNow - 3600, false},
         300,
         HealthState::Late},
        {"MODE 0, stalled feed with late off looks ok",
         0,
         kNow - 3600,
         {true, true, kNow - 3600, false},
         0,
         HealthState::Ok},
        {"MODE 0: a channel far behind the others lags",
         0,
         kNow - 10,
         {true, true, kNow - 1000, false},
         300,
         HealthState::Lag},
        {"data stamped in the future are not late",
         1,
         kNow,
         {true, true, kNow + 60, false},
         300,
         HealthState::Ok},
    };
    // In the MODE 0 stalled case the end is kNow-3600, so the start is kNow-4200. The newest data
    // at kNow-3600 lies inside the window, but its latency of 3600 exceeds 300, so the channel is
    // Late.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const double end = c.mode == 1 ? kNow : c.catalogueNewest;
        // Latency is always measured against kNow, even in MODE 0, where the window ends earlier.
        const ChannelHealth h = EvaluateHealth(c.f, end - kNsec, kNow, c.late);
        EXPECT_EQ(HealthStateName(h.state), HealthStateName(c.state));
        // Latency exists only when the newest time is positive. For future data it comes out
        // negative (-60), which is still not late.
        if (c.f.newest > 0) {
            ASSERT_TRUE(h.latency.has_value());
            EXPECT_DOUBLE_EQ(*h.latency, kNow - c.f.newest);
        } else {
            EXPECT_FALSE(h.latency.has_value());
        }
    }
}

// Stalled means at least one channel has data and none of them is Ok. NoData and NotDescribed
// count as neither, so an empty list or one with no data is not stalled.
TEST(FeedStalled, OnlyWhenNoChannelWithDataIsOk) {
    using S = HealthState;
    struct Case {
        const char* why;
        std::vector<S> states;
        bool stalled;
    } cases[] = {
        {"no channel", {}, false},
        {"channels without data only", {S::NoData, S::NotDescribed}, false},
        {"all late", {S::Late, S::Late}, true},
        {"late, lagging and failed", {S::Late, S::Lag, S::Error, S::NoData}, true},
        {"one ok keeps the feed alive", {S::Late, S::Ok, S::Lag}, false},
        {"all ok", {S::Ok, S::Ok}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<ChannelHealth> channels;
        // The latency of 1.0 plays no part; only the states decide.
        for (S s : c.states) channels.push_back({s, 1.0});
        EXPECT_EQ(FeedStalled(channels), c.stalled);
    }
}

// Latency is cut to whole seconds, so 750.9 gives 00:12:30. A day count is put in front once a day
// has passed, and a negative latency shows as zero.
TEST(HealthTexts, LagFormsWithTheLatency) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {750.9, "Отставание данных 00:12:30"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "Отставание данных 1 сутки - 02:03:04"},
        {5 * 86400, "Отставание данных 5 суток - 00:00:00"},
        {-3, "Отставание данных 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LateText(c.seconds), c.text);
    }
    // StallText takes the newest data time and now, and shows both the calendar time of that data
    // and the time since, here 750 s.
    const double newest = EpochFromCalendar(2026, 12, 8, 12, 30, 0);
    EXPECT_EQ(StallText(newest, newest + 750),
              "Нет новых данных: последние в базе 12:30:00 08/12/2026 UTC, 00:12:30 назад");
}

// The first pass reports every state but Ok. After that a line appears only when a channel's state
// changes, and a change to Ok reads back. Latency growing within the same state adds nothing.
TEST(HealthLog, OneLineWhenAChannelChangesAndOneWhenItComesBack) {
    HealthLog log;
    auto entry = [](const char* name, HealthState s, double latency) {
        return HealthEntry{name, "BHZ", "??", {s, latency}};
    };
    using S = HealthState;
    struct Step {
        const char* why;
        std::vector<HealthEntry> pass;
        std::vector<std::string> lines;
    } steps[] = {
        {"first pass: trouble is told, ok is not",
         {entry("AAA", S::Ok, 2), entry("BBB", S::Late, 750), entry("CCC", S::NoData, 0)},
         {"Channel BBB::BHZ::?? late 00:12:30", "Channel CCC::BHZ::?? no_data"}},
        {"same states, growing latency: nothing",
         {entry("AAA", S::Ok, 3), entry("BBB", S::Late, 780), entry("CCC", S::NoData, 0)},
         {}},
        {"late turns to lag, ok turns late",
         {entry("AAA", S::Late, 400), entry("BBB", S::Lag, 90061), entry("CCC", S::NoData, 0)},
         {"Channel AAA::BHZ::?? late 00:06:40", "Channel BBB::BHZ::?? lag 1d 01:01:01"}},
        {"both come back",
         {entry("AAA", S::Ok, 1), entry("BBB", S::Ok, 1), entry("CCC", S::NoData, 0)},
         {"Channel AAA::BHZ::?? back", "Channel BBB::BHZ::?? back"}},
        {"another station in a slot starts afresh",
         {entry("AAA", S::Ok, 1), entry("DDD", S::Error, 1)},
         {"Channel DDD::BHZ::?? error"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        // In the last step DDD takes the second place, where BBB was Ok. DDD's Error is still
        // reported as news, and CCC dropping out of the list produces no line.
        EXPECT_EQ(log.Update(s.pass), s.lines);
    }
}

}  // namespace
}  // namespace kvt::viewer
