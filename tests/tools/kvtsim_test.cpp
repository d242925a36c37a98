// kvtsim: its command line, a batch run against a throw-away SQLite catalogue
// that records two channels and then continues them, and the network
// simulator recording live until it is told to stop.
#include "kvtsim_args.h"

#include "dblib/wave_database.h"

#include "odbc_session.h"
#include "scratch_catalogue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvt::sim::ParseSimArgs;

// ParseSimArgs returns an optional and fills error. Each case checks the exact message, and that a
// value comes back exactly when the message is empty.
TEST(KvtSimArgs, ValuesAndErrors) {
    struct Case {
        const char* reason;
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"data directory alone takes the defaults", {"DATA=/d"}, ""},
        {"every option",
         {"DATA=/d",   "ODBC=x",     "USER=u",        "PASSWORD=p", "--channel", "A:B:00",
          "--rate",    "100",        "--block",       "0.5",        "--blocks",  "3",
          "--creator", "me",         "--file-length", "60",         "--quota",   "1000",
          "--start",   "1700000000", "--realtime"},
         ""},
        {"no data directory", {"ODBC=x"}, "DATA=DIR is required"},
        {"channel without a channel code",
         {"DATA=/d", "--channel", "A"},
         "bad channel \"A\" (STA:CH or STA:CH:LCODE)"},
        {"a station code that climbs out of the data directory",
         {"DATA=/d", "--channel", "..:BHZ"},
         "bad channel \"..:BHZ\": the station code holds \"..\" (codes name the data files)"},
        {"a channel code with a backslash",
         {"DATA=/d", "--channel", "A:B\\Z"},
         "bad channel \"A:B\\Z\": the channel code holds \"\\\" (codes name the data files)"},
        {"a location code with a slash",
         {"DATA=/d", "--channel", "A:BHZ:0/1"},
         "bad channel \"A:BHZ:0/1\": the location code holds \"/\" (codes name the data files)"},
        {"a station code with a control character",
         {"DATA=/d", "--channel", "A\tB:BHZ"},
         "bad channel \"A\tB:BHZ\": the station code holds a control character (codes name the "
         "data files)"},
        {"rate of zero", {"DATA=/d", "--rate", "0"}, "bad value for --rate: \"0\""},
        {"a block that is not whole samples",
         {"DATA=/d", "--rate", "3", "--block", "0.5"},
         "--rate times --block must be a whole number of samples"},
        {"option without its value", {"DATA=/d", "--blocks"}, "--blocks needs a value"},
        {"text for a count", {"DATA=/d", "--blocks", "many"}, "bad value for --blocks: \"many\""},
        {"unknown argument", {"DATA=/d", "-x"}, "unknown argument \"-x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        const auto args = ParseSimArgs(c.args, error);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(error.empty(), args.has_value());
    }
    std::string error;
    // Parse the every-option case again to check where its values land: one channel with location
    // 00, rate 100, and both start and realtime set.
    const auto all = ParseSimArgs(cases[1].args, error);
    ASSERT_TRUE(all);
    ASSERT_EQ(1u, all->channels.size());
    EXPECT_EQ("00", all->channels[0].locationCode);
    EXPECT_EQ(100, all->rate);
    EXPECT_EQ(1700000000, all->start.value_or(0));
    EXPECT_TRUE(all->realtime);
    // With DATA alone the default channel's station is ARU, and no start time is set.
    const auto defaults = ParseSimArgs({"DATA=/d"}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ("ARU", defaults->channels.at(0).station);
    EXPECT_FALSE(defaults->start);
}

// Runs kvtsim through the shell with all output discarded; returns its exit code, or -1 when it
// ended other than by exiting.
int RunSim(const std::string& arguments) {
    const char* bin = std::getenv("KVT_BIN_DIR");
    const std::string command =
        std::string(bin ? bin : ".") + "/kvtsim " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KvtSim, RecordsAndContinuesChannels) {
    // ScratchCatalogue supplies a throw-away catalogue back end with its own data directory.
    kvt::test::ScratchCatalogue catalogue;
    const auto& b = catalogue.backend();
    const std::string common = "ODBC=" + b.dsn + " DATA=" + b.dataDir +
                               " --channel TST:BHZ --channel TST:BHN:00 --rate 20 --block 10";
    // Two channels at 20/s in blocks of 10 s: 3 blocks give a TQTY of 30 for each row.
    ASSERT_EQ(0, RunSim(common + " --blocks 3 --start 1700000000"));
    kvt::test::OdbcSession session(b.dsn, "", "");
    // Ordered by CH, so row 0 is BHN (location 00) and row 1 is BHZ.
    const std::string rows = "select STA,CH,LCODE,TBEGIN,TQTY from FILELIST order by CH";
    auto found = session.Query(rows);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("BHN", found[0][1].value_or(""));
    EXPECT_EQ("00", found[0][2].value_or(""));
    EXPECT_EQ(30.0, std::stod(found[0][4].value_or("0")));
    EXPECT_EQ(30.0, std::stod(found[1][4].value_or("0")));
    // Without a start time each channel continues its newest file.
    ASSERT_EQ(0, RunSim(common + " --blocks 2"));
    // Still two rows: 2 more blocks extend each file to 30 + 20 = 50 s, and BHZ keeps its begin at
    // 1700000000.
    found = session.Query(rows);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(50.0, std::stod(found[0][4].value_or("0")));
    EXPECT_EQ(1700000000.0, std::stod(found[1][3].value_or("0")));
    // Without DATA the run is a usage error and exits 2.
    EXPECT_EQ(2, RunSim("--blocks 2"));  // no data directory
}

// A row of the recorder's channel that names a file outside the data
// directory: the quota clean-up leaves the file and says so once, not at
// every block.
TEST(KvtSim, FileOutsideTheDataDirectoryIsLeftAloneAndNamedOnce) {
    kvt::test::ScratchCatalogue catalogue;
    const auto& b = catalogue.backend();
    // The file lies in the data directory's parent, outside the directory itself. Its row belongs
    // to TST:BHZ with creator rec, the same channel and creator as the run below.
    const std::filesystem::path victim =
        std::filesystem::path(b.dataDir).parent_path() / "kvtsim-victim";
    { std::ofstream(victim) << "keep"; }
    kvt::test::OdbcSession session(b.dsn, "", "");
    session.Exec(
        "insert into FILELIST(STA,CH,TBEGIN,TQTY,SPS,GAIN,DATATYPE,FOFF,CPATH,CREATER,TEND) "
        "values('TST','BHZ',1600000000,10,20,1,3,512,'" +
        victim.string() + "','rec',1600000010)");
    const char* bin = std::getenv("KVT_BIN_DIR");
    const std::string out = b.dataDir + "/../kvtsim-out.txt";
    // 10 s files at 20/s and a quota of only 3000 bytes over 4 blocks bring the clean-up to the
    // old row; its message must still appear only once.
    const std::string command = std::string(bin ? bin : ".") + "/kvtsim ODBC=" + b.dsn +
                                " DATA=" + b.dataDir +
                                " --channel TST:BHZ --rate 20 --block 10 --blocks 4 --creator rec"
                                " --file-length 10 --quota 3000 --start 1700000000 > " +
                                out + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    const std::string log = kvt::test::ReadTextFile(out);
    const std::string line = "kvtsim: the catalogued file " + victim.string() +
                             " lies outside the data directory: left alone\n";
    // Search again from one character past the first hit: a second copy of the line fails the
    // test.
    const std::size_t first = log.find(line);
    EXPECT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find(line, first + 1)) << log;
    // The file keeps its content, and its row stays in the catalogue.
    EXPECT_EQ("keep", kvt::test::ReadTextFile(victim.string()));
    EXPECT_EQ(
        1u,
        session.Query("select CPATH from FILELIST where CPATH='" + victim.string() + "'").size());
    std::filesystem::remove(victim);
    std::filesystem::remove(out);
}

// ---- The network simulator. ----

extern "C" char** environ;

// Wall-clock seconds since the Unix epoch, on the same scale as the TEND values the tests compare
// it with.
double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Starts kvtsim with the arguments, output to `log`; returns its pid.
pid_t StartSim(const std::vector<std::string>& arguments, const std::string& log) {
    // posix_spawn runs the program without a shell, so each argument arrives as one word. Stdout
    // opens the log, truncated, and stderr is duplicated onto it. The argv pointers point into
    // args, which lives until the spawn returns. Returns -1 when the spawn fails.
    const char* bin = std::getenv("KVT_BIN_DIR");
    std::vector<std::string> args{std::string(bin ? bin : ".") + "/kvtsim"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits up to `seconds` for the process; its exit status, or -1 (then killed).
int WaitExit(pid_t pid, double seconds) {
    // Polls every 50 ms without blocking. At the deadline the child gets SIGKILL and is reaped, so
    // no zombie stays behind. An end by signal also gives -1.
    const double until = Now() + seconds;
    int status = 0;
    while (Now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Empty when the log cannot be read, for instance before the child has created it.
std::string Log(const std::string& path) {
    try {
        return kvt::test::ReadTextFile(path);
    } catch (...) {
        return {};
    }
}

// A NULL column counts as 0.
double Number(const std::optional<std::string>& text) { return text ? std::stod(*text) : 0; }

// The parameter is the signal to send.
class KvtSimStops : public ::testing::TestWithParam<int> {};

// A stop signal ends the recording after the block in progress, whichever of
// the two it is.
TEST_P(KvtSimStops, RecordsLiveUntilTheSignalAndLeavesWholeRows) {
    kvt::test::ScratchCatalogue catalogue;
    const auto& b = catalogue.backend();
    const std::string log = b.dataDir + "/../kvtsim-network.log";
    const double start = Now();
    // No --run is given, so the test relies on the signal to end the recording.
    const pid_t pid =
        StartSim({"ODBC=" + b.dsn, "DATA=" + b.dataDir, "--backfill", "20", "--seed", "3"}, log);
    ASSERT_GT(pid, 0);
    kvt::test::OdbcSession session(b.dsn, "", "");
    // Live writes: ARU's newest data come closer to the clock than the back-fill's end.
    const std::string newest = "select max(TEND) from FILELIST where STA='ARU' and CH='BHZ'";
    bool live = false;
    // Poll up to 400 times 100 ms = 40 s for ARU BHZ to end at least 2 s after the test began, a
    // point the back-fill alone does not reach.
    for (int i = 0; i < 400 && !live; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        live = session.QueryDouble(newest).value_or(0) >= start + 2;
    }
    // The signal goes out even if live stayed false, and the exit is checked before live, so the
    // child is reaped either way.
    kill(pid, GetParam());
    ASSERT_EQ(0, WaitExit(pid, 20)) << Log(log);
    ASSERT_TRUE(live) << Log(log);
    EXPECT_NE(Log(log).find("kvtsim: stopped;"), std::string::npos) << Log(log);
    const double end = Now();

    // The network and its faults, as the monitor will find them.
    EXPECT_EQ(35, session.QueryCount("select count(*) from SITECHAN"));
    // 35 channels are described. YAK BHZ has files but no description, NRIL has no files, ELT is
    // described at 20 but recorded at 19.999, and KIV carries location 00.
    EXPECT_EQ(0,
              session.QueryCount("select count(*) from SITECHAN where STA='YAK' and CHAN='BHZ'"));
    EXPECT_LT(0, session.QueryCount("select count(*) from FILELIST where STA='YAK' and CH='BHZ'"));
    EXPECT_EQ(0, session.QueryCount("select count(*) from FILELIST where STA='NRIL'"));
    EXPECT_EQ(20.0, session.QueryDouble("select SPS from SITECHAN where STA='ELT' and CHAN='BHZ'"));
    EXPECT_EQ(19.999, session.QueryDouble("select SPS from FILELIST where STA='ELT' and CH='BHZ'"));
    EXPECT_EQ("00", session.QueryText("select LCODE from FILELIST where STA='KIV' and CH='BHZ'"));
    const double lagging =
        session.QueryDouble("select max(TEND) from FILELIST where STA='BRVK'").value_or(0);
    // BRVK's data end about 15 minutes before the clock, and ZAK's end 26 h before the start plus
    // 60 s, each within 10 s.
    EXPECT_NEAR(end - 15 * 60, lagging, 10);
    const double stopped =
        session.QueryDouble("select max(TEND) from FILELIST where STA='ZAK'").value_or(0);
    EXPECT_NEAR(start - 26 * 3600 + 60, stopped, 10);
    EXPECT_LT(0, session.QueryCount("select count(*) from EVENTLIST where STA='ARU'"));

    // Every row covers exactly the samples of its file: nothing half written.
    for (const auto& row : session.Query("select CPATH,TBEGIN,TEND,SPS,FOFF,STA from FILELIST")) {
        SCOPED_TRACE(row[0].value_or(""));
        // For each row, (TEND - TBEGIN) x SPS samples must equal the file's bytes past FOFF at 4
        // bytes per sample. ELT's 19.999/s gets a tolerance of 2; every other station gets 0.01.
        const double samples = (Number(row[2]) - Number(row[1])) * Number(row[3]);
        const auto bytes = std::filesystem::file_size(b.dataDir + "/" + row[0].value_or(""));
        const double tolerance = row[5] == "ELT" ? 2 : 0.01;  // 19.999/s: rounded lengths
        EXPECT_NEAR(samples, (static_cast<double>(bytes) - Number(row[4])) / 4, tolerance);
    }

    // The monitor's reader gets the samples back.
    kvt::CWaveDatabase db;
    ASSERT_EQ(0, db.SetParameter("odbc", b.dsn));
    ASSERT_EQ(0, db.SetParameter("data", b.dataDir));
    ASSERT_TRUE(db.Connect()) << db.lastDiagnostic();
    // Read 10 s of MOS HHZ ending 10 s before ARU BHZ's newest end: at 100/s that is about 1000
    // samples.
    const double until = session.QueryDouble(newest).value_or(0);
    std::vector<kvt::DataSegment> segments;
    ASSERT_EQ(0, db.ReadInterval("MOS", "HHZ", "??", until - 20, until - 10, segments));
    ASSERT_FALSE(segments.empty());
    int count = 0;
    float peak = 0;
    for (const auto& s : segments) {
        EXPECT_EQ(100.0, s.sps);
        count += s.count;
        for (int i = 0; i < s.count; ++i) peak = std::max(peak, std::fabs(s.samples[i]));
    }
    EXPECT_NEAR(1000, count, 2);
    EXPECT_GT(peak, 50);  // ground motion, not silence
}

// Runs the stop test once with SIGTERM and once with SIGINT, each named after its signal.
INSTANTIATE_TEST_SUITE_P(Signals, KvtSimStops, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(KvtSimNetwork, CreatesTheTablesOfAnEmptyCatalogue) {
    kvt::test::ScratchCatalogue catalogue;
    const auto& b = catalogue.backend();
    {
        // Drop every table so the simulator finds an empty catalogue; this session's scope ends
        // before the run.
        kvt::test::OdbcSession session(b.dsn, "", "");
        for (const auto& table : session.Tables()) session.Exec("drop table " + table);
        ASSERT_TRUE(session.Tables().empty());
    }
    const std::string log = b.dataDir + "/../kvtsim-create.log";
    // Two stations of three channels, a 5 s back-fill and --run 0: a single run that creates the
    // tables and then ends.
    const pid_t pid = StartSim(
        {"ODBC=" + b.dsn, "DATA=" + b.dataDir, "--stations", "2", "--backfill", "5", "--run", "0"},
        log);
    ASSERT_EQ(0, WaitExit(pid, 60)) << Log(log);
    EXPECT_NE(Log(log).find("created the catalogue tables"), std::string::npos) << Log(log);
    kvt::test::OdbcSession session(b.dsn, "", "");
    // 2 x 3 = 6 channels, one file row for each, and every row has its TEND.
    EXPECT_EQ(6, session.QueryCount("select count(*) from SITECHAN"));
    EXPECT_EQ(6, session.QueryCount("select count(*) from FILELIST"));
    EXPECT_EQ(0, session.QueryCount("select count(*) from FILELIST where TEND is null"));
}

TEST(KvtSimNetwork, KeepsEveryChannelUnderItsQuota) {
    kvt::test::ScratchCatalogue catalogue;
    const auto& b = catalogue.backend();
    const std::string log = b.dataDir + "/../kvtsim-quota.log";
    // 10-second files of 20 samples/s hold 1312 bytes; 8 KiB keep six of the twelve.
    const long long quota = 8192;
    const pid_t pid =
        StartSim({"ODBC=" + b.dsn, "DATA=" + b.dataDir, "--stations", "1", "--backfill", "120",
                  "--run", "0", "--file-seconds", "10", "--quota", std::to_string(quota)},
                 log);
    ASSERT_EQ(0, WaitExit(pid, 60)) << Log(log);
    // The log must not report that zero old files were removed.
    EXPECT_EQ(Log(log).find(" 0 old files removed"), std::string::npos) << Log(log);
    kvt::test::OdbcSession session(b.dsn, "", "");
    for (const char* ch : {"BHZ", "BHN", "BHE"}) {
        SCOPED_TRACE(ch);
        const auto rows = session.Query(
            std::string("select CPATH,FOFF,TQTY,SPS from FILELIST where CH='") + ch + "'");
        double total = 0;
        for (const auto& row : rows) {
            // A file's bytes are FOFF plus TQTY x SPS samples of 4 bytes each; the channel's sum
            // must stay within the quota.
            total += Number(row[1]) + Number(row[2]) * Number(row[3]) * 4;
            EXPECT_TRUE(std::filesystem::exists(b.dataDir + "/" + row[0].value_or("")));
        }
        EXPECT_LE(total, quota);
        EXPECT_GE(rows.size(), 4u);  // the newest data stay
    }
    // Files of removed rows are gone: no file on disk without its row.
    std::size_t files = 0;
    // Every regular file under the data directory is counted; the count must equal the row count,
    // so removed rows left no file behind.
    for (const auto& f : std::filesystem::recursive_directory_iterator(b.dataDir))
        files += f.is_regular_file();
    EXPECT_EQ(static_cast<long long>(files), session.QueryCount("select count(*) from FILELIST"));
}

// Each case gives the exit status and a message the log must hold: a failed connection exits 1,
// and argument errors exit 2.
TEST(KvtSimNetwork, ClearErrorsForBadStarts) {
    struct Case {
        const char* reason;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"unknown data source",
         {"ODBC=no_such_dsn", "DATA=/tmp"},
         1,
         "kvtsim: cannot connect to no_such_dsn"},
        {"bad station count", {"--stations", "x"}, 2, "--stations: 'x' is not a number"},
        {"unknown option", {"--bogus"}, 2, "unknown argument '--bogus'"},
        {"missing settings file",
         {"--settings", "/nonexistent/kvtview.ini"},
         2,
         "kvtsim: the settings file /nonexistent/kvtview.ini cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The log goes to the temp directory, named by the test's process id, and is removed after
        // each case.
        const std::string log =
            std::filesystem::temp_directory_path() / ("kvtsim-bad-" + std::to_string(getpid()));
        const pid_t pid = StartSim(c.args, log);
        EXPECT_EQ(c.status, WaitExit(pid, 30));
        EXPECT_NE(Log(log).find(c.message), std::string::npos) << Log(log);
        std::filesystem::remove(log);
    }
}

}  // namespace
