// kvtsim against every catalogue back end: the network is described, recorded
// live for a moment, and the monitor's reader gets the samples back.
#include "dblib/odbc_statement.h"
#include "dblib/wave_database.h"

#include "backend_test.h"
#include "odbc_session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

class KvtSimServers : public kvt::test::BackendTest {
protected:
    // Runs kvtsim on this back end with the extra arguments; its exit status.
    int RunSim(const std::string& extra) {
        const char* bin = std::getenv("KVT_BIN_DIR");
        if (log_.empty()) log_ = LogPath();
        const std::string command =
            "timeout 120 " + std::string(bin ? bin : ".") + "/kvtsim ODBC=" + backend().dsn +
            " 'USER=" + backend().user + "' 'PASSWORD=" + backend().password +
            "' DATA=" + backend().dataDir + " " + extra + " > " + log_ + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string LogPath() const {
        return backend().dataDir + "/../kvtsim-" + kvt::test::BackendKindName(GetParam()) + ".log";
    }
    std::string Log() const {
        try {
            return kvt::test::ReadTextFile(log_);
        } catch (...) {
            return {};
        }
    }
    std::string log_;
};

TEST_P(KvtSimServers, RecordsANetworkThatTheReaderReadsBack) {
    const double start =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_EQ(0, RunSim("--stations 4 --backfill 30 --run 2 --quiet")) << Log();
    auto& s = session();
    EXPECT_EQ(12, s.QueryCount("select count(*) from SITECHAN"));
    EXPECT_EQ(12, s.QueryCount("select count(*) from FILELIST"));  // one file per channel so far
    EXPECT_EQ("00", s.QueryText("select LCODE from SITECHAN where STA='KIV' and CHAN='BHZ'"));
    EXPECT_LT(0, s.QueryCount("select count(*) from EVENTLIST"));
    const double newest =
        s.QueryDouble("select max(TEND) from FILELIST where STA='TLY'").value_or(0);
    EXPECT_GT(newest, start + 1);  // written live, after the back-fill

    kvt::CWaveDatabase db;
    ASSERT_EQ(0, db.SetParameter("odbc", backend().dsn));
    ASSERT_EQ(0, db.SetParameter("user", backend().user));
    ASSERT_EQ(0, db.SetParameter("password", backend().password));
    ASSERT_EQ(0, db.SetParameter("data", backend().dataDir));
    ASSERT_TRUE(db.Connect()) << db.lastDiagnostic();
    std::vector<kvt::DataSegment> segments;
    ASSERT_EQ(0, db.ReadInterval("TLY", "SHE", "", newest - 25, newest - 5, segments));
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(40.0, segments[0].sps);
    EXPECT_NEAR(800, segments[0].count, 1);

    // A second run continues the files instead of starting new ones.
    ASSERT_EQ(0, RunSim("--stations 4 --backfill 30 --run 0 --quiet")) << Log();
    EXPECT_EQ(12, s.QueryCount("select count(*) from FILELIST"));
    EXPECT_EQ(12, s.QueryCount("select count(*) from SITECHAN"));  // described again, not twice
}

// The server stopped (PostgreSQL immediate stop, MariaDB TERM then KILL) under the recording
// simulator and started again: the simulator waits with a growing back-off, then continues every
// channel from its catalogued end. Afterwards each channel's rows follow each other without a
// gap (no catalogued sample lost) and every file holds its rows' samples and no more.
TEST_P(KvtSimServers, ServerStoppedUnderTheRecorderLosesNoCataloguedSample) {
    const char* stopKey = GetParam() == kvt::test::BackendKind::PostgreSQL ? "KVT_PG_STOP"
                          : GetParam() == kvt::test::BackendKind::MariaDB  ? "KVT_MARIA_STOP"
                                                                           : nullptr;
    if (stopKey == nullptr) GTEST_SKIP() << "no server to stop";
    const auto stop = kvt::test::FixtureValue(stopKey);
    const auto start = kvt::test::FixtureValue(
        GetParam() == kvt::test::BackendKind::PostgreSQL ? "KVT_PG_START" : "KVT_MARIA_START");
    if (!stop || !start) GTEST_SKIP() << "not run through CTest";

    log_ = LogPath();  // set before the run's thread, which only reads it
    std::remove(log_.c_str());
    int status = -1;
    std::thread sim([&] { status = RunSim("--stations 2 --backfill 20 --run 25"); });
    // Wait for the live rounds (the start line), record a moment, then take the server away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("recording into") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(0, std::system(stop->c_str()));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(0, std::system(start->c_str()));
    sim.join();
    const std::string log = Log();
    ASSERT_EQ(0, status) << log;
    auto count = [&log](const std::string& what) {
        int n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1, count("connection lost")) << log;
    EXPECT_EQ(1, count("connection back")) << log;

    // The fixture's session went with the server: read the catalogue afresh.
    kvt::CWaveDatabase db;
    ASSERT_EQ(0, db.SetParameter("odbc", backend().dsn));
    ASSERT_EQ(0, db.SetParameter("user", backend().user));
    ASSERT_EQ(0, db.SetParameter("password", backend().password));
    ASSERT_TRUE(db.Connect()) << db.lastDiagnostic();
    kvt::OdbcStatement st(db.hdbc());
    double tBegin = 0, tQty = 0, sps = 0;
    std::int64_t fOff = 0;
    char sta[32] = {}, ch[32] = {}, path[1024] = {};
    std::int64_t ind[7] = {};
    ASSERT_TRUE(
        st.ExecDirect("select STA,CH,TBEGIN,TQTY,SPS,FOFF,CPATH from FILELIST "
                      "order by STA,CH,TBEGIN"))
        << st.diagnostic();
    ASSERT_TRUE(st.BindText(1, sta, sizeof sta, &ind[0]) &&
                st.BindText(2, ch, sizeof ch, &ind[1]) && st.BindDouble(3, &tBegin, &ind[2]) &&
                st.BindDouble(4, &tQty, &ind[3]) && st.BindDouble(5, &sps, &ind[4]) &&
                st.BindInt64(6, &fOff, &ind[5]) && st.BindText(7, path, sizeof path, &ind[6]));
    std::string previous;
    double previousEnd = 0;
    int rows = 0;
    while (st.Fetch() == kvt::FetchResult::Row) {
        ++rows;
        const std::string channel = std::string(sta) + " " + ch;
        SCOPED_TRACE(channel + " " + path);
        // Rows of a channel follow each other: a gap would be catalogued samples lost.
        if (channel == previous) EXPECT_NEAR(previousEnd, tBegin, 1.5 / sps);
        previous = channel;
        previousEnd = tBegin + tQty;
        // The file holds the row's samples, no fewer (a row past its file) and no more.
        const std::string file =
            std::string(path).front() == '/' ? std::string(path) : backend().dataDir + "/" + path;
        const double held = static_cast<double>(std::filesystem::file_size(file) -
                                                static_cast<std::uint64_t>(fOff)) /
                            4.0;
        EXPECT_NEAR(held, tQty * sps, 1.0);
    }
    EXPECT_GT(rows, 0);
}

KVT_INSTANTIATE_BACKEND_TESTS(KvtSimServers);

}  // namespace
