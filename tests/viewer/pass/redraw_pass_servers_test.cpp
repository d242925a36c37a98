// The viewer's own catalogue statements and one redraw pass on every catalogue
// back end (SQLite, PostgreSQL, MariaDB): the texts the pass sends must mean
// the same to each server.

#include "viewer/pass/redraw_pass.h"
#include "viewer/pass/viewer_session.h"

#include "backend_test.h"
#include "catalogue_rows.h"
#include "kvt_file_writer.h"
#include "test_backends.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace kvt::viewer {
namespace {

namespace fs = std::filesystem;

class RedrawPassOnServers : public test::BackendTest {
protected:
    static void SetUpTestSuite() {
        // Qt wants argc and argv to stay valid while the application object lives, hence the
        // statics; the instance check keeps one QGuiApplication per process even when several
        // suites set up.
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "redraw_pass_servers_test";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);  // lives until the process ends
        }
    }
};

TEST_P(RedrawPassOnServers, DrawsDescribedChannelsAndTellsWhyOthersAreEmpty) {
    constexpr double t0 = 1700000000.0;
    const test::Backend& b = backend();
    // 600 s at 20 samples/s gives 12000 samples, which matches the row's tQty and sps below.
    std::vector<double> samples(600 * 20);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 800 * std::sin(static_cast<double>(i) / 9);
    test::WriteKvtFile(b.dataDir + "/AAA/a.dat", 3, samples);
    test::FileRow row;
    row.sta = "AAA";
    row.ch = "BHZ";
    row.lcode = "00";
    row.tBegin = t0;
    row.tQty = 600;
    row.sps = 20;
    row.cPath = "AAA/a.dat";
    test::CatalogueFile(session(), row);
    test::DescribeChannel(session(), "AAA", "BHZ", std::string("00"), 20);
    test::DescribeChannel(session(), "O'K", "BHZ", std::nullopt, 20);  // described, no data
    test::AddEvent(session(), "AAA", t0 + 300);
    // An event row without a time must be skipped, not drawn and not allowed to break the event
    // query.
    test::AddEvent(session(), "AAA", std::nullopt);

    const fs::path dir = fs::path(b.dataDir) / "viewer";
    fs::create_directories(dir);
    std::ofstream(dir / "kvtview.ini")
        << "[SYSTEM]\nN#=3\nNSEC#=600\nMODE=0\n[LOG]\nLEVEL=debug\nDIR=" << (dir / "log").string()
        << "\n[DATABASE]\nODBC=" << b.dsn << "\nUSER=" << b.user << "\nPASSWORD=" << b.password
        << "\nUSE_TEND=1\n[DATA]\nDIR=" << b.dataDir
        << "\n[STA0]\nNAME=AAA\nCH=BHZ\nLCODE=00\n[STA1]\nNAME=O'K\nCH=BHZ\n[STA2]\nNAME=ZZZ\nCH="
           "BHZ\n";
    // The third argument answers nullptr to every name it is given.
    ViewerSession viewer((dir / "kvtview.ini").string(), (dir / "kvtview").string(),
                         [](const char*) -> const char* { return nullptr; });
    StartupUi ui;
    // Any error or info box during start-up fails the test, so start-up has to be silent on every
    // back end.
    ui.showError = [](const std::string& t, const std::string&) { ADD_FAILURE() << t; };
    ui.showInfo = [](const std::string& t, const std::string&) { ADD_FAILURE() << t; };
    ASSERT_TRUE(RunStartup(viewer, {(dir / "kvtview").string()}, ui).ok());
    EXPECT_TRUE(viewer.useTendField);

    std::atomic<bool> requested{true};
    auto r = RunRedrawPass(viewer, QSize(602, 300), requested);
    ASSERT_TRUE(r);
    // MODE=0 with no T_SHIFT makes the window end at the newest data. AAA's only file spans t0 to
    // t0+600, so that is exactly the 600 s window.
    EXPECT_EQ(r->windowStart, t0);
    EXPECT_EQ(r->windowEnd, t0 + 600);
    ASSERT_EQ(r->channels.size(), 3u);
    EXPECT_TRUE(r->channels[0].traced);
    // "?\?" escapes the second question mark so the pair cannot be read as a trigraph.
    EXPECT_EQ(r->channels[1].statusText,
              "В базе нет данных для станции - \"O'K\", канала - \"BHZ\" и LCODE - \"?\?\"");
    EXPECT_EQ(r->channels[2].statusText,
              "В базе нет описания для станции - \"ZZZ\" , канала - \"BHZ\" и LCODE - \"?\?\"");
    // The event mark at the middle of the window, in the lowest band.
    const int x = static_cast<int>(300.0 * 600 / 600.0) + 1;
    // This is the same band height formula CountColour uses: (300 - 3 channels - 1) / 3 = 98 rows
    // per band. The lowest band's middle row is 300 - 1 - 49 = 250, and x is 300 s of 600 over 600
    // px (the 602 width less 2) plus 1, which gives 301.
    const int band = (300 - 3 - 1) / 3;
    EXPECT_EQ(r->image.pixel(x, 300 - 1 - band / 2) & 0xFFFFFF, 0xFF0000u);
    fs::remove_all(dir);
}

// The server stopped under a running viewer session and started again: while it is down the
// bands say that the catalogue did not answer (not that the channels are not described), the
// health is an error, and the log names the loss and the return once each.
TEST_P(RedrawPassOnServers, StoppedServerIsNamedInTheBandsAndOnceInTheLog) {
    // Only the PostgreSQL and MariaDB back ends can be stopped. SQLite gets a null key and the
    // test is skipped for it.
    const char* stopKey = GetParam() == test::BackendKind::PostgreSQL ? "KVT_PG_STOP"
                          : GetParam() == test::BackendKind::MariaDB  ? "KVT_MARIA_STOP"
                                                                      : nullptr;
    if (stopKey == nullptr) GTEST_SKIP() << "no server to stop";
    const std::string startKey =
        GetParam() == test::BackendKind::PostgreSQL ? "KVT_PG_START" : "KVT_MARIA_START";
    const std::optional<std::string> stop = test::FixtureValue(stopKey);
    const std::optional<std::string> start = test::FixtureValue(startKey);
    // The stop and start commands come from fixture values. Without both of them the outage cannot
    // be staged.
    if (!stop || !start) GTEST_SKIP() << "not run through CTest";

    constexpr double t0 = 1700000000.0;
    const test::Backend& b = backend();
    // A constant signal is enough here, because this test only checks whether the channel is
    // traced.
    std::vector<double> samples(600 * 20, 100.0);
    test::WriteKvtFile(b.dataDir + "/AAA/a.dat", 3, samples);
    test::FileRow row;
    row.sta = "AAA";
    row.ch = "BHZ";
    row.tBegin = t0;
    row.tQty = 600;
    row.sps = 20;
    row.cPath = "AAA/a.dat";
    test::CatalogueFile(session(), row);
    test::DescribeChannel(session(), "AAA", "BHZ", std::nullopt, 20);

    const fs::path dir = fs::path(b.dataDir) / "viewer-outage";
    // The directory is cleared first so that log lines from an earlier run cannot change the
    // once-only counts below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "kvtview.ini")
        << "[SYSTEM]\nN#=2\nNSEC#=600\nMODE=0\n[LOG]\nDIR=" << (dir / "log").string()
        << "\n[DATABASE]\nODBC=" << b.dsn << "\nUSER=" << b.user << "\nPASSWORD=" << b.password
        << "\n[DATA]\nDIR=" << b.dataDir
        << "\n[STA0]\nNAME=AAA\nCH=BHZ\n[STA1]\nNAME=ZZZ\nCH=BHZ\n";
    ViewerSession viewer((dir / "kvtview.ini").string(), (dir / "kvtview").string(),
                         [](const char*) -> const char* { return nullptr; });
    StartupUi ui;
    ui.showError = [](const std::string& t, const std::string&) { ADD_FAILURE() << t; };
    ASSERT_TRUE(RunStartup(viewer, {(dir / "kvtview").string()}, ui).ok());
    auto pass = [&viewer] {
        std::atomic<bool> requested{false};
        return RunRedrawPass(viewer, QSize(602, 300), requested);
    };
    // This joins every file in the log directory, so the counts cover the whole session whichever
    // file a line landed in.
    auto log = [&dir] {
        std::string all;
        for (const auto& e : fs::directory_iterator(dir / "log")) {
            std::ifstream in(e.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    };
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        // Each new search starts one past the previous hit, so every occurrence is counted,
        // including overlapping ones.
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };

    auto r = pass();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->channels.size(), 2u);
    EXPECT_TRUE(r->channels[0].traced);

    ASSERT_EQ(0, std::system(stop->c_str()));
    // There are two passes while the server is down, so a single "connection lost" line shows it
    // is logged on the transition and not on every pass.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        r = pass();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->channels.size(), 2u);
        // An unanswered catalogue is not a stalled feed: no stall line from no data at all.
        EXPECT_FALSE(r->stalled);
        const struct { const char* sta; } bands[] = {{"AAA"}, {"ZZZ"}};
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(bands[i].sta);
            const ChannelOutcome& c = r->channels[i];
            // ZZZ is undescribed, yet while the server is down it too must report the failed
            // catalogue rather than a missing description.
            EXPECT_TRUE(c.catalogueFailed);
            EXPECT_EQ(c.statusText, "Нет ответа базы для станции - \"" + std::string(bands[i].sta) +
                                        "\", канала - \"BHZ\" и LCODE - \"?\?\"");
            EXPECT_EQ(c.health.state, HealthState::Error);
            EXPECT_FALSE(c.traced);
        }
    }
    const std::string down = log();
    EXPECT_EQ(count(down, "connection lost: "), 1) << down;
    EXPECT_EQ(count(down, "connection back"), 0) << down;

    ASSERT_EQ(0, std::system(start->c_str()));
    // There are two passes after the restart for the same reason: "connection back" must appear
    // once, and ZZZ's status goes back to saying it has no description.
    for (int k = 0; k < 2; ++k) {
        r = pass();
        ASSERT_TRUE(r);
        ASSERT_EQ(r->channels.size(), 2u);
        EXPECT_TRUE(r->channels[0].traced);
        EXPECT_FALSE(r->channels[0].catalogueFailed);
        EXPECT_EQ(r->channels[1].statusText,
                  "В базе нет описания для станции - \"ZZZ\" , канала - \"BHZ\" и LCODE - \"?\?\"");
    }
    const std::string back = log();
    EXPECT_EQ(count(back, "connection lost: "), 1) << back;
    EXPECT_EQ(count(back, "connection back"), 1) << back;
    fs::remove_all(dir);
}

// This instantiates the suite once per catalogue back end, and GetParam() gives each run its kind.
KVT_INSTANTIATE_BACKEND_TESTS(RedrawPassOnServers);

}  // namespace
}  // namespace kvt::viewer
