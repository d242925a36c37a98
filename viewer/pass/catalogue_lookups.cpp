#include "viewer/pass/catalogue_lookups.h"

#include "common/event_log.h"
#include "common/time_values.h"
#include "dblib/odbc_statement.h"
#include "dblib/sql_text_channel.h"
#include "viewer/pass/session_state.h"

#include <algorithm>
#include <optional>

namespace kvt::viewer {
namespace {

// A statement failed: when the connection is gone as well, the question
// failed for want of it rather than for what it asked.
void CountIfDisconnected(ViewerSession& session) {
    if (!session.state().database.Probe()) ++session.state().failedQuestions;
}

// The value of a one-column query, or nothing (NULL, no row, failure). A
// failing statement logs its diagnostic text; a failing allocation is silent.
// A question that cannot be asked (no connection) counts in failedQuestions.
std::optional<double> QueryDouble(ViewerSession& session, const std::string& sql) {
    EnsureConnected(session);
    OdbcStatement st(session.state().database.hdbc());
    if (!st.ok()) {
        ++session.state().failedQuestions;
        return std::nullopt;
    }
    // Only the first row is read: the rate lookup in FILELIST names every
    // file the channel ever had, and a catalogue grows for years.
    st.SetMaxRows(1);
    double value = 0;
    std::int64_t indicator = 0;
    if (!st.BindDouble(1, &value, &indicator) || !st.ExecDirect(sql)) {
        WriteLog(st.diagnostic());
        CountIfDisconnected(session);
        return std::nullopt;
    }
    FetchResult fetched = st.Fetch();
    st.CloseCursor();
    if (fetched == FetchResult::Error) {
        WriteLog(st.diagnostic());
        CountIfDisconnected(session);
        return std::nullopt;
    }
    if (fetched != FetchResult::Row || indicator == kSqlNullData) return std::nullopt;
    return value;
}

}  // namespace

bool EnsureConnected(ViewerSession& session) {
    auto& state = session.state();
    if (state.reconnectFailed) return false;
    if (state.database.Probe()) return true;
    if (!state.database.Connect()) {
        state.reconnectFailed = true;
        // Once per outage, however many passes it lasts.
        if (!state.connectionLost) WriteLog("connection lost: " + state.database.lastDiagnostic());
        state.connectionLost = true;
        return false;
    }
    if (state.connectionLost) WriteLog("connection back");
    state.connectionLost = false;
    // A reconnect gives a new connection handle; the viewer's names follow it.
    state.schema.Refresh(state.database.hdbc());
    return true;
}

long long FailedQuestions(ViewerSession& session) { return session.state().failedQuestions; }

RateLookup LookupSampleRate(ViewerSession& session, const std::string& name, const std::string& ch,
                            const std::string& lcode) {
    const CDbSchema& s = session.state().schema;
    RateLookup r;
    if (auto v = QueryDouble(session,
                             sql::SampleRateQuery(s, sql::RateSource::SiteChan, name, ch, lcode)))
        r.sitechanRate = TruncateDecimals(*v, 2);
    if (auto v = QueryDouble(session,
                             sql::SampleRateQuery(s, sql::RateSource::FileList, name, ch, lcode)))
        r.catalogueRate = TruncateDecimals(*v, 2);
    r.rateMatch = r.catalogueRate == r.sitechanRate;
    if (r.sitechanRate == 0)
        r.rate = 0;
    else if (r.catalogueRate != 0)
        r.rate = r.catalogueRate;
    else
        r.rate = -1;
    return r;
}

double LatestDataTime(ViewerSession& session, const Profile& settings, const std::string& name,
                      const std::string& ch, int index) {
    const std::string lcode = settings.Text(keys::ChannelLcode, index);
    auto v = QueryDouble(session, sql::LatestTimeQuery(session.state().schema, name, ch, lcode,
                                                       session.useTendField));
    return v ? TruncateDecimals(*v, 4) : 0.0;
}

double ScanLatestTimes(ViewerSession& session, const Profile& settings, int count,
                       LatestTimeTable& table) {
    table.fill(-1.0);
    double latest = 0;
    const int n = std::min<int>(count, static_cast<int>(table.size()));
    for (int i = 0; i < n; ++i) {
        // Absent keys (not merely empty ones) leave the channel out of the scan.
        const std::string name =
            settings.Text(SectionOf(keys::ChannelName, i), keys::ChannelName.name,
                          keys::kScanAbsentCode, keys::ChannelName.maxLength);
        const std::string ch = settings.Text(SectionOf(keys::ChannelCh, i), keys::ChannelCh.name,
                                             keys::kScanAbsentCode, keys::ChannelCh.maxLength);
        if (name == keys::kScanAbsentCode || ch == keys::kScanAbsentCode) continue;
        double t = LatestDataTime(session, settings, name, ch, i);
        if (t == -1.0) t = 0;
        table[static_cast<size_t>(i)] = t;
        if (t > latest) latest = t;
    }
    return latest;
}

std::vector<double> EventTimes(ViewerSession& session, const std::string& name, double start,
                               double end) {
    std::vector<double> times;
    EnsureConnected(session);
    OdbcStatement st(session.state().database.hdbc());
    if (!st.ok()) {
        ++session.state().failedQuestions;
        return times;
    }
    double value = 0;
    std::int64_t indicator = 0;
    const std::string sql = sql::EventTimesQuery(session.state().schema, name, start, end);
    if (!st.BindDouble(1, &value, &indicator) || !st.ExecDirect(sql)) {
        WriteLog(st.diagnostic());
        return times;
    }
    for (;;) {
        FetchResult r = st.Fetch();
        if (r == FetchResult::Error) WriteLog(st.diagnostic());
        if (r != FetchResult::Row) break;
        if (indicator == kSqlNullData) continue;  // an event without a time has no place
        times.push_back(TruncateDecimals(value, 4));
    }
    st.CloseCursor();
    return times;
}

}  // namespace kvt::viewer
