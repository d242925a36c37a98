// kvtview and inikvtview asked for their usage or version, or given an option they do not
// know, as a user types it: no display is needed (the programs are given one that cannot
// work), and nothing is written to the working directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and error
};

class ProgramOptions : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("KVT_BIN_DIR");
        ASSERT_NE(nullptr, bin);
        bin_ = bin;
        work_ = fs::temp_directory_path() /
                ("kvt_options_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work_);
        fs::create_directories(work_ / "run");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    ProgramRun Start(const std::string& program, const std::vector<std::string>& args) {
        const std::string out = (work_ / "output.txt").string();
        fs::remove(out);
        // No usable display: a program that needed one would fail to start.
        test::ChildProcess child((bin_ / program).string(), args, (work_ / "run").string(), out,
                                 {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"});
        const test::ChildEnd end = child.Wait(60s);
        ProgramRun run;
        if (end.finished && end.exited) run.exitCode = end.exitCode;
        run.output = test::ReadBytes(out);
        return run;
    }

    bool RunDirectoryEmpty() const { return fs::is_empty(work_ / "run"); }

    fs::path bin_, work_;
};

TEST_F(ProgramOptions, HelpAndVersionWithoutADisplay) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* begins;
        const char* why;
    } rows[] = {
        {"kvtview", {"--help"}, "Usage: kvtview [CONNECTION...]\n", "viewer usage"},
        {"kvtview", {"ODBC=x", "--help"}, "Usage: kvtview", "after a connection argument"},
        {"kvtview", {"--version"}, "kvtview v.20120420\n", "viewer version"},
        {"inikvtview", {"--help"}, "Usage: inikvtview [SETTINGS-FILE]\n", "editor usage"},
        {"inikvtview", {"--version"}, "inikvtview v.20120420\n", "editor version"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        const ProgramRun run = Start(r.program, r.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.rfind(r.begins, 0), 0u) << run.output;
        EXPECT_TRUE(RunDirectoryEmpty()) << "a file was written";
    }
    EXPECT_NE(Start("kvtview", {"--help"}).output.find("--snapshot FILE.png"), std::string::npos);
}

TEST_F(ProgramOptions, UnknownOptionsGiveTheUsageAndStatusTwo) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {"kvtview", {"--bogus"}, "kvtview: unknown option --bogus\nUsage: kvtview"},
        {"kvtview",
         {"--snapshot", "x.png", "--colour=red"},
         "kvtview: unknown option --colour=red\nUsage: kvtview"},
        // The editor takes a single argument for its settings file: an option is never one.
        {"inikvtview", {"--settings"}, "inikvtview: unknown option --settings\nUsage: inikvtview"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        const ProgramRun run = Start(r.program, r.args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output.rfind(r.message, 0), 0u) << run.output;
        EXPECT_TRUE(RunDirectoryEmpty()) << "a file was written";
    }
}

}  // namespace
}  // namespace kvt
