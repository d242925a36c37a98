/*
 * Table test of ParseSnapshotOptions. Each row gives an argument list with the program name first,
 * and the snapshot flag, file name, picture size and error state it should produce. The rows cover
 * the 1600x900 default, the spaced and "=" forms, an X in either case, and unrelated words left
 * alone. They also cover refused size values, which keep the default size but keep a file name
 * already read.
 */
#include "viewer/app/snapshot_options.h"

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

TEST(SnapshotOptions, Table) {
    // why labels the row in the failure trace through SCOPED_TRACE; error records only whether
    // some error text is expected, not its wording.
    struct Case {
        std::vector<std::string> args;
        bool snapshot;
        std::string file;
        int width, height;
        bool error;
        const char* why;
    } cases[] = {
        {{"kvtview"}, false, "", 1600, 900, false, "window mode"},
        {{"kvtview", "--snapshot", "a.png"}, true, "a.png", 1600, 900, false, "default size"},
        {{"kvtview", "--snapshot=a.png", "--size=800x600"},
         true,
         "a.png",
         800,
         600,
         false,
         "= forms"},
        {{"kvtview", "ODBC=x", "--size", "320X200", "--snapshot", "b.png", "upd_tend"},
         true,
         "b.png",
         320,
         200,
         false,
         "other arguments left alone, X in any case"},
        {{"kvtview", "--snapshot"}, true, "", 1600, 900, true, "file missing"},
        {{"kvtview", "--snapshot", "a.png", "--size"},
         true,
         "a.png",
         1600,
         900,
         true,
         "size value missing"},
        {{"kvtview", "--snapshot", "a.png", "--size", "0x10"},
         true,
         "a.png",
         1600,
         900,
         true,
         "zero width"},
        {{"kvtview", "--snapshot", "a.png", "--size", "10x-5"},
         true,
         "a.png",
         1600,
         900,
         true,
         "negative height"},
        {{"kvtview", "--snapshot", "a.png", "--size", "100"},
         true,
         "a.png",
         1600,
         900,
         true,
         "no separator"},
        {{"kvtview", "--snapshot", "a.png", "--size", "99999x10"},
         true,
         "a.png",
         1600,
         900,
         true,
         "too wide"},
        {{"kvtview", "--snapshot", "a.png", "--size", "10x10px"},
         true,
         "a.png",
         1600,
         900,
         true,
         "trailing text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SnapshotOptions o = ParseSnapshotOptions(c.args);
        EXPECT_EQ(o.snapshot, c.snapshot);
        EXPECT_EQ(o.file, c.file);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        // Only the presence of error text is compared, so a change of wording does not break the
        // table; the size columns show that a refused --size leaves 1600x900 in place.
        EXPECT_EQ(!o.error.empty(), c.error);
    }
}

}  // namespace
}  // namespace kvt::viewer
