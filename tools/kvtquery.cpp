// kvtquery: asks the waveform catalogue what the monitor would read for one
// channel and interval, and prints the segments (or the newest data time).
// Connection values resolve as for the viewer: command line, then the
// settings file, then kvt.ini.

#include "common/connection_settings.h"
#include "dblib/odbc_statement.h"
#include "dblib/sql_text.h"
#include "dblib/sql_text_channel.h"
#include "dblib/wave_database.h"
#include "kvtquery_args.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Exit code 0 also covers help and a channel with no data. Code 2 covers an unreadable command
// line, a named settings file that does not exist, or a connection value that SetParameter
// rejects. Code 1 covers a failed connect, query or interval read.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the catalogue or the files could not answer
constexpr int kExitUsage = 2;

// The end time of each line is tBegin + tQty. The list is printed even when ReadInterval returned
// an error, so the segments read before the failure still appear ahead of the error message.
void PrintSegments(const std::vector<kvt::DataSegment>& segments) {
    std::printf("%zu segment(s)\n", segments.size());
    for (const kvt::DataSegment& s : segments) {
        std::printf(
            "%s .. %s  begin %.4f  length %.4f s  %.2f sps  type %d  offset %lld  "
            "%d samples  %s\n",
            kvt::tools::FormatUtc(s.tBegin).c_str(),
            kvt::tools::FormatUtc(s.tBegin + s.tQty).c_str(), s.tBegin, s.tQty, s.sps, s.dataType,
            static_cast<long long>(s.fileOffset), s.count, s.path.c_str());
    }
}

// Queries the newest time through a statement on the database's own connection handle, binding
// result column 1 to a double with a length or null indicator.
int PrintLatest(kvt::CWaveDatabase& db, const kvt::tools::QueryArgs& q) {
    kvt::OdbcStatement st(db.hdbc());
    double latest = 0;
    std::int64_t ind = 0;
    // The || chain runs in order: binding only happens after the query executed, and fetching only
    // after the bind succeeded. Any of the three failing reports the statement's diagnostic.
    if (!st.ExecDirect(kvt::sql::LatestTimeQuery(db.schema(), q.station, q.channel, q.locationCode,
                                                 db.useTend())) ||
        !st.BindDouble(1, &latest, &ind) || st.Fetch() == kvt::FetchResult::Error) {
        std::fprintf(stderr, "kvtquery: the newest data time cannot be read: %s\n",
                     st.diagnostic().c_str());
        return kExitFailed;
    }
    // A null indicator means the query found nothing for the channel. This counts as an answer,
    // not a failure, so the exit code stays 0.
    if (ind == kvt::kSqlNullData) {
        std::printf("no data for %s %s\n", q.station.c_str(), q.channel.c_str());
        return kExitOk;
    }
    std::printf("%s  %.4f\n", kvt::tools::FormatUtc(latest).c_str(), latest);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto parsed = kvt::tools::ParseQueryArgs(args, error);
    if (!parsed) {
        std::fprintf(stderr, "kvtquery: %s\n%s", error.c_str(), kvt::tools::QueryUsage());
        return kExitUsage;
    }
    const kvt::tools::QueryArgs& q = *parsed;
    // ParseQueryArgs returns as soon as it sees --help, so this branch is reached without any
    // station or times.
    if (q.help) {
        std::fputs(kvt::tools::QueryUsage(), stdout);
        return kExitOk;
    }
    // Only a settings file named with --settings must exist; a missing default kvtview.ini is not
    // an error here.
    if (!q.settingsFile.empty() && !std::filesystem::exists(q.settingsFile)) {
        std::fprintf(stderr, "kvtquery: settings file %s does not exist\n", q.settingsFile.c_str());
        return kExitUsage;
    }
    // The settings file is looked for beside the "program path" handed over.
    const kvt::ConnectionSettings settings =
        q.settingsFile.empty()
            ? kvt::ConnectionSettings("kvtview.ini", argc > 0 ? argv[0] : "")
            : kvt::ConnectionSettings(std::filesystem::path(q.settingsFile).filename().string(),
                                      q.settingsFile);
    const kvt::ConnectionValues values = settings.Load(q.connection);

    kvt::CWaveDatabase db;
    // Each parameter name is paired with a pointer to its value so the loop can name the one that
    // failed. use_tend is set after the loop and its result is not checked.
    const std::pair<const char*, const std::string*> params[] = {{"odbc", &values.dsn},
                                                                 {"user", &values.user},
                                                                 {"password", &values.password},
                                                                 {"data", &values.dataDir}};
    for (const auto& [name, value] : params) {
        if (const int rc = db.SetParameter(name, *value); rc != kvt::db::kOk) {
            std::fprintf(stderr, "kvtquery: %s: %s\n", name, kvt::db::ResultText(rc));
            return kExitUsage;
        }
    }
    db.SetParameter("use_tend", values.useTend ? "1" : "0");
    if (!db.Connect()) {
        std::fprintf(stderr, "kvtquery: cannot connect to data source \"%s\": %s\n",
                     values.dsn.c_str(), db.lastDiagnostic().c_str());
        return kExitFailed;
    }
    // --latest bypasses the interval read entirely.
    if (q.latest) return PrintLatest(db, q);

    std::vector<kvt::DataSegment> segments;
    const int rc =
        db.ReadInterval(q.station, q.channel, q.locationCode, q.timeBegin, q.timeEnd, segments);
    PrintSegments(segments);
    if (rc != kvt::db::kOk) {
        // The ": " separator is printed only when there is a diagnostic, so an empty one leaves no
        // dangling colon.
        std::fprintf(stderr, "kvtquery: error %d: %s%s%s\n", rc, kvt::db::ResultText(rc),
                     db.lastDiagnostic().empty() ? "" : ": ", db.lastDiagnostic().c_str());
        return kExitFailed;
    }
    return kExitOk;
}
