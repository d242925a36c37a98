/*
 * Checks the pure formatting and routing helpers behind the viewer's web endpoints, with no server
 * running. Number, JsonString, LabelValue and HttpDate are checked on their own. StatusJson and
 * MetricsText are then checked on one shared PassReport built by SampleReport and on an empty
 * PassReport, which is the state before any pass. RouteRequest and EndpointPath are checked as a
 * pair, and PassesRunning's age limit is pinned at its edges.
 */
#include "viewer/web/status_documents.h"
#include "viewer/web/text_format.h"
#include "viewer/web/web_routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kvt::viewer::web {
namespace {

TEST(TextFormat, NumbersJsonStringsLabelsAndDates) {
    // Fractions keep only the digits that are needed. 1765190400.12345 rounds to four decimals,
    // and -0.00001 prints as 0 with no minus sign. 1e20 prints in full with no exponent.
    struct NumberCase {
        double x;
        const char* text;
    } numbers[] = {
        {12, "12"},       {0.5, "0.5"},
        {-3.25, "-3.25"}, {1765190400.12345, "1765190400.1235"},
        {-0.00001, "0"},  {1e20, "100000000000000000000"},
    };
    // Streaming c.x into the failure message shows which input failed, because the loop itself
    // gives no case name.
    for (const auto& c : numbers) EXPECT_EQ(Number(c.x), c.text) << c.x;
    // The second argument is the text used for NaN, so JSON output can pass "null". Without it,
    // NaN and infinities print in the words the next lines expect.
    EXPECT_EQ(Number(std::nan(""), "null"), "null");
    EXPECT_EQ(Number(std::nan("")), "NaN");
    EXPECT_EQ(Number(-INFINITY), "-Inf");

    struct TextCase {
        std::string in;
        const char* json;
        const char* label;
        const char* why;
    } texts[] = {
        {"ARU", "\"ARU\"", "ARU", "plain"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\\\"b\\\\c", "quote and backslash"},
        {"a\nb\tc", "\"a\\u000ab\\u0009c\"", "a\\nb\tc", "control characters"},
        {"Отставание", "\"Отставание\"", "Отставание", "UTF-8 kept"},
        {"\xC0\xAF"
         "x\xFF",
         "\"\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD",
         "overlong and stray bytes (another code page)"},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "a UTF-16 surrogate is no character"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.why);
        // Invalid UTF-8 bytes are swapped for replacement characters in both forms, while valid
        // multi-byte text such as the Cyrillic case passes through unescaped.
        EXPECT_EQ(JsonString(c.in), c.json);
        EXPECT_EQ(LabelValue(c.in), c.label);
    }
    // The expected text is an HTTP date: weekday, two-digit day, month name, year, 24-hour time
    // and "GMT", computed in UTC from epoch seconds.
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
}

// The latencies match finished minus newest. For example, 1765197001.25 − 1765196000 = 1001.25,
// which is above lateThreshold 300, so that channel is late.
PassReport SampleReport() {
    PassReport r;
    r.windowStart = 1765196400;
    r.windowEnd = 1765197000;
    r.finished = 1765197001.25;
    r.seconds = 0.5;
    r.count = 7;
    r.lateThreshold = 300;
    // The fields are index, station, channel, location, state, newest, latency and text. Entry 3
    // repeats entry 0's station, channel and location, to show that JSON keeps both while metrics
    // merge them.
    r.channels = {
        {0, "ARU", "BHZ", "??", HealthState::Ok, 1765196999.5, 1.75, ""},
        {1, "OB\"N", "BHZ", "00", HealthState::Late, 1765196000, 1001.25,
         "Отставание данных 00:16:41"},
        {2, "KIV", "BHN", "??", HealthState::NoData, std::nullopt, std::nullopt,
         "В базе нет данных"},
        {3, "ARU", "BHZ", "??", HealthState::Ok, 1765196999.5, 1.75, ""},  // configured twice
    };
    return r;
}

TEST(StatusDocuments, StatusJsonOfAPassAndBeforeTheFirst) {
    // StatusJson keeps every channel in input order and writes absent optionals as null. The
    // station's quote is escaped, and the output ends in a newline.
    EXPECT_EQ(StatusJson(SampleReport()),
              "{\"window\": {\"start\": 1765196400, \"end\": 1765197000}, \"pass\": "
              "{\"finished\": 1765197001.25, \"seconds\": 0.5, \"count\": 7}, \"late_threshold\": "
              "300, \"channels\": ["
              "{\"index\": 0, \"station\": \"ARU\", \"channel\": \"BHZ\", \"location\": \"??\", "
              "\"state\": \"ok\", \"newest\": 1765196999.5, \"latency_seconds\": 1.75, \"text\": "
              "\"\"}, "
              "{\"index\": 1, \"station\": \"OB\\\"N\", \"channel\": \"BHZ\", \"location\": "
              "\"00\", \"state\": \"late\", \"newest\": 1765196000, \"latency_seconds\": 1001.25, "
              "\"text\": \"Отставание данных 00:16:41\"}, "
              "{\"index\": 2, \"station\": \"KIV\", \"channel\": \"BHN\", \"location\": \"??\", "
              "\"state\": \"no_data\", \"newest\": null, \"latency_seconds\": null, \"text\": "
              "\"В базе нет данных\"}, "
              "{\"index\": 3, \"station\": \"ARU\", \"channel\": \"BHZ\", \"location\": \"??\", "
              "\"state\": \"ok\", \"newest\": 1765196999.5, \"latency_seconds\": 1.75, \"text\": "
              "\"\"}]}\n");
    // A default report has no window or pass times, so those print as null, while the count and
    // threshold print as 0.
    EXPECT_EQ(StatusJson(PassReport{}),
              "{\"window\": {\"start\": null, \"end\": null}, \"pass\": {\"finished\": null, "
              "\"seconds\": null, \"count\": 0}, \"late_threshold\": 0, \"channels\": []}\n");
}

TEST(StatusDocuments, MetricsOneSeriesPerChannelAndState) {
    // The present lines are searched as substrings, so the order of series and any HELP lines are
    // left open.
    const std::string m = MetricsText(SampleReport());
    const char* present[] = {
        "# TYPE kvtview_channel_latency_seconds gauge\n",
        "kvtview_channel_latency_seconds{station=\"ARU\",channel=\"BHZ\",location=\"??\"} 1.75\n",
        "kvtview_channel_up{station=\"ARU\",channel=\"BHZ\",location=\"??\"} 1\n",
        "kvtview_channel_up{station=\"OB\\\"N\",channel=\"BHZ\",location=\"00\"} 0\n",
        "kvtview_channel_up{station=\"KIV\",channel=\"BHN\",location=\"??\"} 0\n",
        "kvtview_channel_state{station=\"OB\\\"N\",channel=\"BHZ\",location=\"00\",state=\"late\"} "
        "1\n",
        "kvtview_channel_state{station=\"OB\\\"N\",channel=\"BHZ\",location=\"00\",state=\"ok\"} "
        "0\n",
        "# TYPE kvtview_passes_total counter\nkvtview_passes_total 7\n",
        "kvtview_pass_duration_seconds 0.5\n",
        "kvtview_last_pass_timestamp_seconds 1765197001.25\n",
    };
    // The line's text goes into the failure message, because a bare npos comparison would not show
    // which series is missing.
    for (const char* line : present) EXPECT_NE(m.find(line), std::string::npos) << line;
    // No latency without a data time; a channel configured twice is one series.
    EXPECT_EQ(m.find("kvtview_channel_latency_seconds{station=\"KIV\""), std::string::npos);
    // The ++at steps past the start of each match, so the next find does not return the same
    // occurrence again.
    std::size_t ups = 0;
    for (std::size_t at = 0; (at = m.find("kvtview_channel_up{", at)) != std::string::npos; ++at)
        ++ups;
    EXPECT_EQ(ups, 3u);
    std::size_t states = 0;
    for (std::size_t at = 0; (at = m.find("kvtview_channel_state{", at)) != std::string::npos; ++at)
        ++states;
    // Each distinct channel gets one state series per possible state, with 1 on its own state and
    // 0 on the rest: 3 channels × 6 states.
    EXPECT_EQ(states, 3u * 6u);
    // Before the first pass: the counter, no pass times.
    const std::string none = MetricsText(PassReport{});
    EXPECT_NE(none.find("kvtview_passes_total 0\n"), std::string::npos);
    // The leading newline makes this match only a sample line. A header line that names the metric
    // after "# TYPE " would not match.
    EXPECT_EQ(none.find("\nkvtview_last_pass_timestamp_seconds "), std::string::npos);
}

TEST(WebRoutes, EndpointsMethodsAndPathTricks) {
    struct Case {
        const char* method;
        const char* path;
        int status;
        bool head;
        const char* why;
    } cases[] = {
        {"GET", "/", 200, false, "the page"},
        {"GET", "/monitor.png", 200, false, "the picture"},
        {"HEAD", "/monitor.png", 200, true, "HEAD: headers only"},
        {"GET", "/status.json", 200, false, "status"},
        {"GET", "/metrics", 200, false, "metrics"},
        {"GET", "/healthz", 200, false, "health"},
        {"POST", "/metrics", 405, false, "no other method"},
        {"PUT", "/", 405, false, "no other method"},
        {"DELETE", "/nothing", 405, false, "method first, whatever the path"},
        {"GET", "/index.html", 404, false, "unknown path"},
        {"GET", "/metrics/", 404, false, "trailing slash"},
        {"GET", "//metrics", 404, false, "doubled slash"},
        {"GET", "/../metrics", 404, false, "dot segments are not resolved"},
        {"GET", "/%6Detrics", 404, false, "encoded letters stay encoded"},
        {"GET", "/etc/passwd", 404, false, "no files are served"},
        {"GET", "", 404, false, "empty path"},
        {"get", "/", 405, false, "methods are case-sensitive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + ": " + c.why);
        // The method is judged before the path, and both must match exactly. Dot segments, percent
        // escapes, extra slashes and case are never normalised, so anything off the fixed list is
        // 404.
        const Route r = RouteRequest(c.method, c.path);
        EXPECT_EQ(r.status, c.status);
        // Only a 200 carries an endpoint. A 404 or 405 leaves it empty, so callers can test the
        // optional alone.
        EXPECT_EQ(r.endpoint.has_value(), c.status == 200);
        EXPECT_EQ(r.head, c.head);
        // EndpointPath must give back the exact path that routed to the endpoint, so the two stay
        // one table.
        if (r.endpoint) EXPECT_EQ(EndpointPath(*r.endpoint), c.path);
    }
}

TEST(WebRoutes, HealthzLimitIsThreeDelaysAndAMinute) {
    // The limit is three delays plus 60 seconds, inclusive. With delay 30 that is 3×30+60 = 150,
    // so 150 passes and 150.5 fails. With delay 1, 63 passes and 64 fails.
    EXPECT_TRUE(PassesRunning(150, 30));
    EXPECT_FALSE(PassesRunning(150.5, 30));
    EXPECT_TRUE(PassesRunning(63, 1));
    EXPECT_FALSE(PassesRunning(64, 1));
    // A delay of zero or less counts as 30, as the refresh cycle does, so the limit is again 150.
    // That is why 151 fails for -5.
    EXPECT_TRUE(PassesRunning(150, 0));  // DELAY 0 or less: the cycle takes 30
    EXPECT_FALSE(PassesRunning(151, -5));
}

}  // namespace
}  // namespace kvt::viewer::web
