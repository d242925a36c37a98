// kvtview ended by SIGTERM while a redraw pass is under way: the pass stops after the channel
// it is drawing instead of running through every channel first, and the stop line is the last
// line of the log. The program runs as a user starts it (window mode, offscreen) on a
// throw-away SQLite catalogue whose one file is slow to draw: a day at 100 samples/s, filtered,
// in each of 64 bands.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_rows.h"
#include "child_process.h"
#include "kvt_file_writer.h"
#include "scratch_catalogue.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kChannels = 64;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ViewerStop, SigtermDuringAPassStopsAfterTheChannelUnderWay) {
    const char* bin = std::getenv("KVT_BIN_DIR");
    ASSERT_NE(nullptr, bin);
    const fs::path program = fs::path(bin) / "kvtview";
    ASSERT_TRUE(fs::exists(program)) << program;
    test::ScratchCatalogue catalogue;
    const test::Backend& b = catalogue.backend();
    const fs::path dir = fs::path(b.dataDir).parent_path() / "viewer-stop";
    fs::remove_all(dir);
    fs::create_directories(dir / "log");

    const double rate = 100, seconds = 86400;
    const double start = std::floor(static_cast<double>(std::time(nullptr))) - seconds;
    {
        test::OdbcSession session = b.Connect();
        test::DescribeChannel(session, "SLOW", "BHZ", std::nullopt, rate);
        std::vector<double> samples(static_cast<std::size_t>(rate * seconds));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 300 * std::sin(static_cast<double>(i) / 11);
        test::WriteKvtFile(b.dataDir + "/SLOW/day.dat", 3, samples);
        test::FileRow row;
        row.sta = "SLOW";
        row.ch = "BHZ";
        row.tBegin = start;
        row.tQty = seconds;
        row.sps = rate;
        row.cPath = "SLOW/day.dat";
        test::CatalogueFile(session, row);
    }
    {
        std::ofstream ini(dir / "kvtview.ini");
        ini << "[SYSTEM]\nN#=" << kChannels << "\nNSEC#=86400\nMODE=0\nDELAY=100\n"
            << "[LOG]\nLEVEL=debug\nDIR=" << (dir / "log").string() << "\n"
            << "[DATABASE]\nODBC=" << b.dsn << "\n[DATA]\nDIR=" << b.dataDir << "\n";
        for (int i = 0; i < kChannels; ++i)
            ini << "[STA" << i << "]\nNAME=SLOW\nCH=BHZ\nFILTER=0.5,5\n";
    }
    auto logText = [&dir] {
        std::string all;
        for (const auto& e : fs::directory_iterator(dir / "log"))
            all += test::ReadBytes(e.path().string());
        return all;
    };

    const std::string output = (dir / "kvtview.out").string();
    test::ChildProcess viewer(program.string(), {}, dir.string(), output,
                              {"KVT=" + dir.string(), "QT_QPA_PLATFORM=offscreen"});
    // The first pass begins about 5 s after start; the signal comes as soon as it has.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (viewer.Running() && logText().find("Drawing started...") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(viewer.Running()) << test::ReadBytes(output) << logText();
    ASSERT_NE(logText().find("Drawing started..."), std::string::npos) << logText();
    viewer.Signal(SIGTERM);

    // A bound far beyond one channel, only so that a hang cannot stall the suite.
    const test::ChildEnd end = viewer.Wait(100s);
    ASSERT_TRUE(end.finished) << "still running after SIGTERM";
    ASSERT_TRUE(end.exited) << end.signal << "\n" << test::ReadBytes(output);
    EXPECT_EQ(0, end.exitCode) << test::ReadBytes(output);

    const std::string log = logText();
    const std::size_t begun = Count(log, "Read SpS from SITECHAN (SLOW::BHZ::");
    const std::size_t drawn = Count(log, "Data drawn SLOW::BHZ::");
    EXPECT_GE(begun, 1u) << log;
    EXPECT_LT(begun, static_cast<std::size_t>(kChannels)) << "the pass ran through every channel";
    EXPECT_EQ(begun, drawn) << "a channel begun must be finished:\n" << log;
    // The stop line comes after the last line of the pass.
    const std::string stopLine = "#[KVTVIEW] KVTView stopped... (v.20120420)#\r\n";
    ASSERT_GE(log.size(), stopLine.size());
    EXPECT_EQ(log.substr(log.size() - stopLine.size()), stopLine) << log;
    const std::string printed = test::ReadBytes(output);
    EXPECT_EQ(std::string::npos, printed.find("Sanitizer")) << printed;
}

}  // namespace
}  // namespace kvt
