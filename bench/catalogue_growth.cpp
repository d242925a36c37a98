// catalogue_growth: does a pass's catalogue time grow with the catalogue?
//
// A monitor runs for years against a catalogue that only grows: an hourly
// file per channel is 8760 rows a year. Every pass asks each channel for its
// newest data time, its rate and the files and events of its window; with the
// right indexes those questions cost the same with ten years of files as with
// one day. This builds catalogues of CHANNELS channels with one day and with
// ten years of hourly files (and an event a day) from the project's own schema
// scripts, on SQLite and, when KVT_TESTDB_DIR names running test servers
// (scripts/bench starts them), on PostgreSQL and MariaDB, and prints each
// question's wall time per channel (median of the repeats) and the ratio.
//
//   catalogue_growth [CHANNELS [REPEATS]]

#include "bench_sql.h"

#include "dblib/odbc_statement.h"
#include "dblib/sql_text.h"
#include "dblib/sql_text_channel.h"
#include "dblib/wave_database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace {

constexpr double kT0 = 1.0e9;  // 2001-09-09: ten years of hours end in 2011
constexpr int kOneDay = 24;
constexpr int kTenYears = 24 * 3650;

// Rows of one query, every row fetched (only the first with firstOnly, as the
// rate lookups do); -1 on failure.
int Rows(void* hdbc, const std::string& sql, bool firstOnly = false) {
    kvt::OdbcStatement st(hdbc);
    if (firstOnly) st.SetMaxRows(1);  // as the viewer's one-value questions do
    if (!st.ExecDirect(sql)) {
        std::fprintf(stderr, "catalogue_growth: %s\n  in: %.200s\n", st.diagnostic().c_str(),
                     sql.c_str());
        return -1;
    }
    int rows = 0;
    for (;;) {
        const kvt::FetchResult r = st.Fetch();
        if (r == kvt::FetchResult::Error) return -1;
        if (r != kvt::FetchResult::Row) break;
        ++rows;
        if (firstOnly) break;
    }
    st.CloseCursor();
    return rows;
}

bool Exec(void* hdbc, const std::string& sql) {
    return kvt::bench::ExecSql(hdbc, sql, "catalogue_growth");
}

// `files` hourly rows per channel and an event a day, in one statement per
// channel (a recursive row generator every one of the three servers knows).
bool Fill(void* hdbc, int channels, int files, const std::string& dbms) {
    if (dbms.rfind("MariaDB", 0) == 0 || dbms.rfind("MySQL", 0) == 0)
        if (!Exec(hdbc, "set max_recursive_iterations = 1000000")) return false;
    for (const char* table : {"FILELIST", "SITECHAN", "EVENTLIST"})
        if (!Exec(hdbc, std::string("delete from ") + table)) return false;
    for (int c = 0; c < channels; ++c) {
        const std::string sta = kvt::sql::Format("B%02d", c);
        if (!Exec(hdbc, kvt::sql::Format(
                            "insert into SITECHAN (STA, CHAN, SPS) values ('%s', 'BHZ', 100)",
                            sta.c_str())))
            return false;
        const std::string rows = kvt::sql::Format(
            "with recursive k(n) as (select 0 union all select n+1 from k where n+1 < %d) ", files);
        if (!Exec(hdbc, kvt::sql::Format("insert into FILELIST (STA, CH, TBEGIN, TQTY, SPS, "
                                         "CPATH, DATATYPE, FOFF, TEND) %sselect '%s', 'BHZ', "
                                         "%0.1f+3600*n, 3600, 100, '%s/f', 3, 512, "
                                         "%0.1f+3600*(n+1) from k",
                                         rows.c_str(), sta.c_str(), kT0, sta.c_str(), kT0)) ||
            !Exec(hdbc, kvt::sql::Format("insert into EVENTLIST (STA, TBEGIN, EVENT_TIME) "
                                         "%sselect '%s', %0.1f+86400*n+600, 0 from k "
                                         "where 24*n < %d",
                                         rows.c_str(), sta.c_str(), kT0, files)))
            return false;
    }
    // Planner statistics, as a server's own maintenance keeps them.
    if (dbms.rfind("PostgreSQL", 0) == 0)
        return Exec(hdbc, "analyze FILELIST") && Exec(hdbc, "analyze EVENTLIST");
    if (dbms.rfind("SQLite", 0) == 0) return Exec(hdbc, "analyze");
    return Rows(hdbc, "analyze table FILELIST, EVENTLIST") >= 0;
}

struct Question {
    const char* name;
    std::function<std::string(const std::string& sta, double end)> text;
    bool firstOnly = false;
    bool interval = false;
};

// Median over `repeats` rounds of the mean wall time per channel, microseconds.
double Median(void* hdbc, const Question& q, int channels, int repeats, double end, bool& ok) {
    std::vector<std::string> texts;
    for (int c = 0; c < channels; ++c) texts.push_back(q.text(kvt::sql::Format("B%02d", c), end));
    std::vector<double> rounds;
    for (int r = 0; r < repeats; ++r) {
        const auto t = std::chrono::steady_clock::now();
        for (const std::string& sql : texts)
            if (Rows(hdbc, sql, q.firstOnly) < 0) ok = false;
        rounds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t)
                .count() /
            channels);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

struct Target {
    const char* name;
    std::string dsn, user, password, script;
};

bool Measure(const Target& t, int channels, int repeats) {
    kvt::CWaveDatabase db;
    db.SetParameter("odbc", t.dsn.c_str());
    db.SetParameter("user", t.user.c_str());
    db.SetParameter("password", t.password.c_str());
    if (!db.Connect()) {
        std::fprintf(stderr, "catalogue_growth: %s: %s\n", t.name, db.lastDiagnostic().c_str());
        return false;
    }
    if (!t.script.empty() && !kvt::bench::RunSqlScript(db.hdbc(), t.script, "catalogue_growth"))
        return false;
    std::string dbms, version;
    db.GetServerInfo(dbms, version);
    const kvt::CDbSchema s;
    const std::string alias = kvt::sql::DerivedTableAlias(dbms, version);
    const std::vector<Question> questions = {
        {"newest time, max(TEND)",
         [&](const std::string& sta, double) {
             return kvt::sql::LatestTimeQuery(s, sta, "BHZ", "??", true);
         }},
        {"newest time, max(TBEGIN+TQTY)",
         [&](const std::string& sta, double) {
             return kvt::sql::LatestTimeQuery(s, sta, "BHZ", "??", false);
         }},
        {"rate from SITECHAN",
         [&](const std::string& sta, double) {
             return kvt::sql::SampleRateQuery(s, kvt::sql::RateSource::SiteChan, sta, "BHZ", "??");
         },
         true},
        {"rate from FILELIST",
         [&](const std::string& sta, double) {
             return kvt::sql::SampleRateQuery(s, kvt::sql::RateSource::FileList, sta, "BHZ", "??");
         },
         true},
        {"files of the last hour, TEND",
         [&](const std::string& sta, double end) {
             return kvt::sql::IntervalQuery(s, sta, "BHZ", "??", end - 3600, end, true, alias);
         }},
        {"files of the last hour, no TEND",
         [&](const std::string& sta, double end) {
             return kvt::sql::IntervalQuery(s, sta, "BHZ", "??", end - 3600, end, false, alias);
         }},
        {"events of the last hour",
         [&](const std::string& sta, double end) {
             return kvt::sql::EventTimesQuery(s, sta, end - 3600, end);
         }},
    };
    std::map<int, std::vector<double>> figures;
    bool ok = true;
    for (const int files : {kOneDay, kTenYears}) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!Fill(db.hdbc(), channels, files, dbms)) return false;
        const double fill =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-10s %d channels x %d hourly files catalogued in %.1f s\n", t.name, channels,
                    files, fill);
        const double end = kT0 + 3600.0 * files;
        for (const Question& q : questions)
            figures[files].push_back(Median(db.hdbc(), q, channels, repeats, end, ok));
    }
    std::printf("%-10s %-34s %12s %12s %7s\n", t.name, "question (per channel)", "1 day us",
                "10 years us", "ratio");
    double day = 0, years = 0;
    for (std::size_t k = 0; k < questions.size(); ++k) {
        const double a = figures[kOneDay][k], b = figures[kTenYears][k];
        std::printf("%-10s %-34s %12.1f %12.1f %7.2f\n", t.name, questions[k].name, a, b, b / a);
        // A pass with TEND asks the TEND questions, the rate and the events.
        if (k != 1 && k != 5) {
            day += a;
            years += b;
        }
    }
    std::printf("%-10s %-34s %12.1f %12.1f %7.2f\n\n", t.name, "a channel's questions (TEND)", day,
                years, years / day);
    // Leave the shared catalogue empty for whoever uses it next.
    for (const char* table : {"FILELIST", "SITECHAN", "EVENTLIST"})
        Exec(db.hdbc(), std::string("delete from ") + table);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int channels = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    char pattern[] = "/tmp/kvt-bench-growth.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("catalogue_growth: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    std::map<std::string, std::string> env;
    if (const char* testdb = std::getenv("KVT_TESTDB_DIR"))
        env = kvt::bench::ReadEnvFile(fs::path(testdb) / "env");
    std::string odbcinst, odbcini;
    if (!env.empty()) {
        odbcinst = kvt::bench::ReadText(fs::path(env["ODBCSYSINI"]) / "odbcinst.ini");
        odbcini = kvt::bench::ReadText(env["ODBCINI"]);
    }
    odbcinst += "\n[BenchSQLite]\nDriver=" + kvt::bench::FindSqliteDriver() + "\n";
    odbcini += "\n[bench_growth]\nDriver=BenchSQLite\nJournalMode=WAL\nStepAPI=1\nDatabase=" +
               (dir / "growth.sqlite").string() + "\n";
    std::ofstream(dir / "odbcinst.ini") << odbcinst;
    std::ofstream(dir / "odbc.ini") << odbcini;
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

    std::vector<Target> targets{
        {"SQLite", "bench_growth", "", "", std::string(KVT_SQL_DIR) + "/sqlite.sql"}};
    if (env.count("KVT_PG_DSN"))
        targets.push_back(
            {"PostgreSQL", env["KVT_PG_DSN"], env["KVT_PG_USER"], env["KVT_PG_PASSWORD"], ""});
    if (env.count("KVT_MARIA_DSN"))
        targets.push_back({"MariaDB", env["KVT_MARIA_DSN"], env["KVT_MARIA_USER"],
                           env["KVT_MARIA_PASSWORD"], ""});
    if (targets.size() == 1)
        std::printf(
            "PostgreSQL, MariaDB: not measured (KVT_TESTDB_DIR names no running servers)\n");
    std::printf("catalogue_growth: %d channels, median of %d rounds, wall time\n\n", channels,
                repeats);
    int status = 0;
    for (const Target& t : targets)
        if (!Measure(t, channels, repeats)) status = 1;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
