// kvtquery: its command line, and what it prints for a real SQLite catalogue.
#include "dblib_test_support.h"
#include "kvtquery_args.h"
#include "test_backends.h"

#include "common/time_values.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

using kvt::tools::ParseQueryArgs;
using kvt::tools::ParseTimeArgument;

// ParseTimeArgument accepts a plain epoch number with a fraction, or a UTC date and time joined by
// 'T' or a space, with seconds optional and fractional; anything else gives an empty optional.
TEST(KvtqueryArgs, Times) {
    EXPECT_EQ(1700000000.5, ParseTimeArgument("1700000000.5"));
    EXPECT_EQ(kvt::EpochFromCalendar(2024, 2, 1, 10, 0, 0), ParseTimeArgument("2024-02-01T10:00"));
    EXPECT_EQ(kvt::EpochFromCalendar(2024, 2, 1, 10, 0, 5.25),
              ParseTimeArgument("2024-02-01 10:00:05.25"));
    // Rejected inputs: empty text, words, month 13, a date without a time, non-numeric seconds, a
    // time without a date, a number that overflows a double, and NaN.
    for (const char* bad : {"", "abc", "2024-13-01T00:00", "2024-02-01", "2024-02-01T10:00:xx",
                            "10:00", "1e400", "nan"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseTimeArgument(bad).has_value());
    }
}

// FormatUtc shows hundredths and rounds to the nearest one, so t + 0.999 gives 06.00, not 05.99; a
// value far outside the calendar gives the text "invalid time" instead of a date.
TEST(KvtqueryArgs, FormatUtc) {
    const double t = kvt::EpochFromCalendar(2024, 2, 1, 10, 0, 5);
    EXPECT_EQ("2024-02-01 10:00:05.00", kvt::tools::FormatUtc(t));
    EXPECT_EQ("2024-02-01 10:00:06.00", kvt::tools::FormatUtc(t + 0.999));
    EXPECT_EQ("2024-02-01 10:00:05.25", kvt::tools::FormatUtc(t + 0.25));
    EXPECT_EQ("invalid time", kvt::tools::FormatUtc(1e300));
}

TEST(KvtqueryArgs, Interval) {
    std::string error;
    // Words before the station that are KEY=VALUE or slash options form the connection, in order;
    // then come station, channel, location, begin and end, and "--settings" with its file may
    // follow them. A "-" as the location gives an empty location code.
    const auto q = ParseQueryArgs(
        {"ODBC=x", "USER=u", "/use_tend", "STA", "BHZ", "-", "100", "160", "--settings", "v.ini"},
        error);
    ASSERT_TRUE(q) << error;
    EXPECT_EQ("STA", q->station);
    EXPECT_EQ("BHZ", q->channel);
    EXPECT_EQ("", q->locationCode);
    EXPECT_EQ(100, q->timeBegin);
    EXPECT_EQ(160, q->timeEnd);
    EXPECT_EQ("v.ini", q->settingsFile);
    EXPECT_EQ((std::vector<std::string>{"ODBC=x", "USER=u", "/use_tend"}), q->connection);
    EXPECT_FALSE(q->latest);
}

// --latest needs only station and channel; a third word becomes the location code, and no times
// are taken.
TEST(KvtqueryArgs, Latest) {
    std::string error;
    auto q = ParseQueryArgs({"--latest", "STA", "BHZ"}, error);
    ASSERT_TRUE(q) << error;
    EXPECT_TRUE(q->latest);
    q = ParseQueryArgs({"--latest", "STA", "BHZ", "00"}, error);
    ASSERT_TRUE(q) << error;
    EXPECT_EQ("00", q->locationCode);
}

// Each line must fail and leave a message: no words at all, a missing end, an end before or equal
// to the begin (the interval may not be empty), a time that is not a time, an extra word, --latest
// without a channel, --settings without its file, an unknown option, an empty station.
TEST(KvtqueryArgs, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"STA", "BHZ", "-", "100"},
        {"STA", "BHZ", "-", "100", "90"},
        {"STA", "BHZ", "-", "100", "100"},
        {"STA", "BHZ", "-", "x", "200"},
        {"STA", "BHZ", "-", "100", "200", "extra"},
        {"--latest", "STA"},
        {"--settings"},
        {"--frobnicate", "STA", "BHZ", "-", "1", "2"},
        {"", "BHZ", "-", "1", "2"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::string error;
        EXPECT_FALSE(ParseQueryArgs(args, error));
        EXPECT_FALSE(error.empty());
    }
}

struct ProgramRun {
    // Stays -1 when the program cannot be started or ends other than by exiting.
    int exitCode = -1;
    std::string output;  // standard output and error
};

ProgramRun RunKvtquery(const std::string& arguments) {
    const char* bin = std::getenv("KVT_BIN_DIR");
    // The arguments pass through the shell unquoted, so they split at spaces; 2>&1 brings error
    // messages into the output so the tests can search them too.
    const std::string command = std::string(bin ? bin : ".") + "/kvtquery " + arguments + " 2>&1";
    ProgramRun r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.output.append(buffer.data(), n);
    const int status = pclose(p);
    // pclose gives a wait status; an end by signal maps to -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(KvtqueryProgram, PrintsSegmentsAndLatestTime) {
    const kvt::dbtest::Backend* b = kvt::dbtest::FindBackend("sqlite");
    ASSERT_NE(nullptr, b);
    kvt::dbtest::TempDir dir;
    kvt::CWaveDatabase d;
    ASSERT_TRUE(kvt::dbtest::ConnectTo(d, *b)) << d.lastDiagnostic();
    // Empty the file list so rows left by other tests cannot match the query.
    kvt::dbtest::ClearFileList(d);
    const double t0 = kvt::EpochFromCalendar(2024, 2, 1, 10, 0, 0);
    for (int i = 0; i < 2; ++i) {
        const std::string name = "f" + std::to_string(i) + ".dat";
        // 200 samples at 20 per second fill exactly the 10 s that the row claims.
        kvt::dbtest::WriteDataFile(dir.path() / name, 512,
                                   kvt::dbtest::FloatBytes(std::vector<float>(200, 1.0f)));
        kvt::dbtest::FileRow r;
        r.sta = "QRY";
        // The two files abut: f0.dat covers t0 to t0+10 and f1.dat covers t0+10 to t0+20.
        r.tBegin = t0 + 10 * i;
        r.tQty = 10;
        r.sps = 20;
        r.cpath = name;
        kvt::dbtest::InsertFileRow(d, r);
    }
    const std::string connection = "ODBC=" + b->dsn + " DATA=" + dir.path().string();
    // 10:00:05 to 10:00:15 overlaps both files, so there are two segments: the first from :05 to
    // :10, the second from :10 to :15, which is 5 s at 20/s = 100 samples of f1.dat.
    ProgramRun r = RunKvtquery(connection + " QRY BHZ - 2024-02-01T10:00:05 2024-02-01T10:00:15");
    EXPECT_EQ(0, r.exitCode) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("2 segment(s)")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("2024-02-01 10:00:05.00 .. 2024-02-01 10:00:10.00"))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find("100 samples  f1.dat")) << r.output;

    // --latest reports the end of the newest row: t0+20, which is 10:00:20.
    r = RunKvtquery(connection + " --latest QRY BHZ");
    EXPECT_EQ(0, r.exitCode) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("2024-02-01 10:00:20.00")) << r.output;

    // An unknown station is not an error: the program exits 0 and prints a message.
    r = RunKvtquery(connection + " --latest NONE BHZ");
    EXPECT_EQ(0, r.exitCode) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("no data for NONE BHZ")) << r.output;
}

// A piece begins at the time of its first sample: asked from a whole second,
// samples of 40/s that sit at .0195, .0445, .0695 ... begin at .0195, not at
// the second (which would label every sample 19.5 ms early).
TEST(KvtqueryProgram, PieceBeginsAtItsFirstSample) {
    const kvt::dbtest::Backend* b = kvt::dbtest::FindBackend("sqlite");
    ASSERT_NE(nullptr, b);
    kvt::dbtest::TempDir dir;
    kvt::CWaveDatabase d;
    ASSERT_TRUE(kvt::dbtest::ConnectTo(d, *b)) << d.lastDiagnostic();
    kvt::dbtest::ClearFileList(d);
    const double t0 = kvt::EpochFromCalendar(2024, 2, 1, 10, 0, 0);
    kvt::dbtest::WriteDataFile(dir.path() / "late.dat", 512,
                               kvt::dbtest::FloatBytes(std::vector<float>(400, 1.0f)));
    kvt::dbtest::FileRow row;
    row.sta = "QRY";
    // Samples sit every 1/40 = 0.025 s from t0-4.9305. The first one at or after t0 is number 198,
    // at t0-4.9305+4.95 = t0+0.0195. The file spans 10 s, past t0+3, so it covers the whole asked
    // interval.
    row.tBegin = t0 - 5 + 0.0695;
    row.tQty = 400 / 40.0;
    row.sps = 40;
    row.cpath = "late.dat";
    kvt::dbtest::InsertFileRow(d, row);
    const std::string connection = "ODBC=" + b->dsn + " DATA=" + dir.path().string();
    const ProgramRun r =
        RunKvtquery(connection + " QRY BHZ - 2024-02-01T10:00:00 2024-02-01T10:00:03");
    EXPECT_EQ(0, r.exitCode) << r.output;
    char begin[64];
    // %.4f formats the expected begin as an epoch with four decimals, the form the program prints;
    // 3 s at 40/s gives the 120 samples checked next.
    std::snprintf(begin, sizeof begin, "begin %.4f  length 3.0000 s", t0 + 0.0195);
    EXPECT_NE(std::string::npos, r.output.find(begin)) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("120 samples  late.dat")) << r.output;
}

TEST(KvtqueryProgram, ErrorsAreClear) {
    kvt::test::PrepareOdbcEnvironment();  // private ODBC configuration for the child
    ProgramRun r = RunKvtquery("ODBC=no_such_source QRY BHZ - 0 10");
    // A connection that fails exits 1; the usage errors below exit 2.
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("cannot connect to data source \"no_such_source\""))
        << r.output;
    // Station and channel with neither times nor --latest is a usage error.
    r = RunKvtquery("QRY BHZ");
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("usage: kvtquery")) << r.output;
    // A missing settings file is reported as a usage error, with exit 2.
    r = RunKvtquery("--settings /nonexistent/kvtview.ini QRY BHZ - 0 10");
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("does not exist")) << r.output;
    // A 40-character data source name exceeds the 31-character limit; this too is a usage error
    // with exit 2.
    r = RunKvtquery("ODBC=" + std::string(40, 'x') + " QRY BHZ - 0 10");
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("longer than 31")) << r.output;
}

}  // namespace
