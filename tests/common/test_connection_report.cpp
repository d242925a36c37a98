// The lines a person reads after a failed connection: each value with where it came from.
#include "common/connection_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the failure report for a settings object whose program is bin/kvtview, whose view settings
// file is work/kvtview.ini, and whose environment is only the map that a test passes in.
class ConnectionReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep each test's directory apart, and remove_all clears
        // whatever an aborted earlier run left behind.
        root_ = fs::temp_directory_path() /
                ("kvt_report_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* d : {"bin", "work", "etc"}) fs::create_directories(root_ / d);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const char* file, const std::string& text) {
        std::ofstream(root_ / file, std::ios::binary) << text;
    }
    std::vector<std::string> Report(std::map<std::string, std::string> env,
                                    const std::vector<std::string>& args = {},
                                    const kvt::RefusedValues& refused = {}) {
        // Kept in the fixture because the lookup returns c_str() pointers into it, and those
        // pointers must stay valid while Load runs.
        env_ = std::move(env);
        const kvt::ConnectionSettings settings(
            "kvtview.ini", P("bin/kvtview"),
            [this](const char* name) -> const char* {
                auto it = env_.find(name);
                return it == env_.end() ? nullptr : it->second.c_str();
            },
            P("work/kvtview.ini"));
        // The driver message and the 31-character limit are fixed here, so every expected data
        // source line ends with that message.
        return kvt::ConnectionFailureReport(settings, settings.Load(args),
                                            "[unixODBC][Driver Manager]Data source name not found",
                                            refused, 31);
    }
    std::string P(const char* file) const { return (root_ / file).string(); }

    fs::path root_;
    std::map<std::string, std::string> env_;
};

TEST_F(ConnectionReport, BuiltInDefaultsNameEveryPlaceLookedIn) {
    // With only WINDIR set and no file written, each value lists all three places it looked in,
    // each marked as missing.
    const std::string places = P("bin/kvtview.ini") + " (no such file), " + P("work/kvtview.ini") +
                               " (no such file) or " + P("etc/kvt.ini") + " (no such file))";
    EXPECT_EQ(Report({{"WINDIR", P("etc")}}),
              (std::vector<std::string>{
                  "data source \"KVT\" (built-in default; no ODBC value in " + places +
                      ": [unixODBC][Driver Manager]Data source name not found",
                  "user \"KVT\" (built-in default; no USER value in " + places,
                  "password (built-in default; no PASSWORD value in " + places,
                  "data directory \"D:/DATA\" (built-in default; no DIR value in " + places,
              }));
}

TEST_F(ConnectionReport, EachValueNamesItsOwnSource) {
    Write("work/kvtview.ini", "[DATABASE]\nODBC=mine\nPASSWORD=secret\n");
    Write("etc/kvt.ini", "[DATABASE]\nUSER=operator\n");
    // DATA= on the command line outranks every file, so its line names only the command line.
    const std::vector<std::string> lines = Report({{"WINDIR", P("etc")}}, {"DATA=/srv/data"});
    // USER is in neither connection file candidate, so its line names kvt.ini as the source and
    // then lists those candidates.
    const std::string chain = P("bin/kvtview.ini") + " (no such file) or " + P("work/kvtview.ini");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "data source \"mine\" ([DATABASE] ODBC in " + P("work/kvtview.ini") +
                             "): [unixODBC][Driver Manager]Data source name not found",
                         "user \"operator\" ([DATABASE] USER in " + P("etc/kvt.ini") +
                             "; no USER value in " + chain + ")",
                         "password ([DATABASE] PASSWORD in " + P("work/kvtview.ini") + ")",
                         "data directory \"/srv/data\" (command line DATA=)",
                     }));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << "the password is never shown";
}

TEST_F(ConnectionReport, FileBesideTheProgramAndRefusedValues) {
    // A file beside the program is the only connection file consulted, so work/kvtview.ini never
    // shows up in the lines.
    Write("bin/kvtview.ini", "[DATABASE]\nODBC=a_data_source_name_of_more_than_31_chars\n");
    kvt::RefusedValues refused;
    // Marks the data source as rejected, which turns the first report line into the longer-than-31
    // message.
    refused.dsn = true;
    // KVT points at etc/, which holds no kvt.ini, so no system file is used.
    const std::vector<std::string> lines = Report({{"KVT", P("etc")}}, {}, refused);
    // Four lines: one each for the data source, user, password and data directory.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "data source \"a_data_source_name_of_more_than_31_chars\" ([DATABASE] ODBC in " +
                  P("bin/kvtview.ini") +
                  ") is longer than 31 characters and was not used: "
                  "[unixODBC][Driver Manager]Data source name not found");
    // $KVT names a directory without kvt.ini: no system file at all.
    EXPECT_EQ(lines[1], "user \"KVT\" (built-in default; no USER value in " + P("bin/kvtview.ini") +
                            " or kvt.ini ($KVT holds none))");
}

}  // namespace
