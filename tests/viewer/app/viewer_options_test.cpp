/*
 * Tests ParseViewerOptions and the usage text. The table maps argument lists to a mode (window,
 * snapshot, help or version), the snapshot file and size, whether error text was set, and whether
 * usage is to be shown. In the rows, usage goes with errors in option names only; bad --snapshot
 * or --size values set an error without usage. The second test ties ViewerUsage to
 * ViewerOptionTable, so each table entry's name and help text must appear in the text.
 */
#include "viewer/app/viewer_options.h"

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

TEST(ViewerOptions, Table) {
    using M = ViewerMode;
    // usage is compared with showUsage; error, as in the snapshot table, records only whether
    // error text is expected.
    struct Case {
        std::vector<std::string> args;
        ViewerMode mode;
        std::string file;
        int width, height;
        bool error;
        bool usage;
        const char* why;
    } cases[] = {
        {{"kvtview"}, M::Window, "", 1600, 900, false, false, "window mode"},
        {{"kvtview", "ODBC=x", "/use_tend", "-upd_tend", "notes.txt"},
         M::Window,
         "",
         1600,
         900,
         false,
         false,
         "connection arguments and other words are not options"},
        {{"kvtview", "--snapshot", "a.png"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         false,
         false,
         "default size"},
        {{"kvtview", "--snapshot=a.png", "--size=800x600"},
         M::Snapshot,
         "a.png",
         800,
         600,
         false,
         false,
         "= forms"},
        {{"kvtview", "ODBC=x", "--size", "320X200", "--snapshot", "b.png", "upd_tend"},
         M::Snapshot,
         "b.png",
         320,
         200,
         false,
         false,
         "other arguments left alone, X in any case"},
        {{"kvtview", "--help"}, M::Help, "", 1600, 900, false, false, "help"},
        {{"kvtview", "--snapshot", "a.png", "--version"},
         M::Version,
         "a.png",
         1600,
         900,
         false,
         false,
         "version ends the reading"},
        {{"kvtview", "--help", "--bogus"},
         M::Help,
         "",
         1600,
         900,
         false,
         false,
         "nothing after --help is read"},
        {{"kvtview", "--bogus"}, M::Window, "", 1600, 900, true, true, "unknown option"},
        {{"kvtview", "--Snapshot", "a.png"},
         M::Window,
         "",
         1600,
         900,
         true,
         true,
         "options are spelt in lower case"},
        {{"kvtview", "--"}, M::Window, "", 1600, 900, true, true, "a bare -- is no option of ours"},
        {{"kvtview", "--help=me"}, M::Window, "", 1600, 900, true, true, "--help takes no value"},
        {{"kvtview", "--snapshot"}, M::Snapshot, "", 1600, 900, true, false, "file missing"},
        {{"kvtview", "--snapshot="}, M::Snapshot, "", 1600, 900, true, false, "empty file name"},
        {{"kvtview", "--snapshot", "a.png", "--size"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         true,
         false,
         "size value missing"},
        {{"kvtview", "--snapshot", "a.png", "--size", "0x10"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         true,
         false,
         "zero width"},
        {{"kvtview", "--snapshot", "a.png", "--size", "10x-5"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         true,
         false,
         "negative height"},
        {{"kvtview", "--snapshot", "a.png", "--size", "100"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         true,
         false,
         "no separator"},
        {{"kvtview", "--snapshot", "a.png", "--size", "99999x10"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         true,
         false,
         "too wide"},
        {{"kvtview", "--snapshot", "a.png", "--size", "10x10px"},
         M::Snapshot,
         "a.png",
         1600,
         900,
         true,
         false,
         "trailing text"},
    };
    // Rows such as "--snapshot a.png --version" show that reading stops at --help or --version
    // while values read before it stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ViewerOptions o = ParseViewerOptions(c.args);
        EXPECT_EQ(o.mode, c.mode);
        EXPECT_EQ(o.snapshot.file, c.file);
        EXPECT_EQ(o.snapshot.width, c.width);
        EXPECT_EQ(o.snapshot.height, c.height);
        // The message is printed when the error flag does not match, so an unexpected refusal
        // shows its reason.
        EXPECT_EQ(!o.error.empty(), c.error) << o.error;
        EXPECT_EQ(o.showUsage, c.usage);
    }
}

TEST(ViewerOptions, UsageNamesEveryOptionOfTheTable) {
    const std::string usage = ViewerUsage();
    // rfind with start position 0 only matches at index 0, so this checks that the text begins
    // with the window-mode usage line.
    EXPECT_EQ(usage.rfind("Usage: kvtview [CONNECTION...]\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("kvtview --snapshot FILE.png [--size WIDTHxHEIGHT] [CONNECTION...]\n"),
              std::string::npos);
    // Every table entry must appear as its name indented by two blanks, and its help text must
    // appear somewhere.
    for (const ViewerOption& o : ViewerOptionTable()) {
        SCOPED_TRACE(std::string(o.name));
        EXPECT_NE(usage.find("  " + std::string(o.name)), std::string::npos);
        EXPECT_NE(usage.find(std::string(o.help)), std::string::npos);
    }
    // Connection arguments are not table options, yet the usage must still name each of them.
    for (const char* connection : {"ODBC=", "USER=", "PASSWORD=", "DATA=", "/use_tend", "upd_tend"})
        EXPECT_NE(usage.find(connection), std::string::npos) << connection;
    // The text must end in a newline so that it prints as whole lines.
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace kvt::viewer
