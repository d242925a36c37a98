/*
 * Checks how the settings editor is located beside the viewer. EditorSettingsFileName turns an
 * executable path into the name of its ini file. FindEditorProgram probes candidate paths through
 * a caller-supplied existence check, so no real files are needed: the viewer's own directory
 * first, then the current directory, then each PATH entry in order. It returns the first hit, or
 * an empty string.
 */
#include "viewer/window/editor_program.h"

#include <set>

#include <gtest/gtest.h>

namespace kvt::viewer {
namespace {

// The name is taken after the last slash or backslash and cut at its first dot. So "a.b.exe" gives
// "a", and a dot in a directory name is ignored.
TEST(EditorSettingsFileName, ExecutableNameCutBeforeItsFirstDot) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/opt/kvt/bin/kvtview", "kvtview.ini"},
        {"/opt/kvt/bin/viewer2", "viewer2.ini"},  // the viewer itself still reads kvtview.ini
        {"/x/a.b.exe", "a.ini"},
        {"C:\\KVT\\kvtview.exe", "kvtview.ini"},
        {"kvtview", "kvtview.ini"},
        {"/odd.dir/prog", "prog.ini"},  // dots of directories do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(EditorSettingsFileName(c.path), c.expected);
    }
}

// Each case lists the candidate files that exist. The callback answers from that set, so the
// result shows which probe order won.
TEST(FindEditorProgram, OwnDirectoryThenCurrentDirectoryThenPath) {
    const struct {
        const char* reason;
        std::set<std::string> present;
        const char* pathValue;
        const char* expected;
    } cases[] = {
        {"own directory first",
         {"/own/inikvtview", "/cwd/inikvtview", "/p1/inikvtview"},
         "/p1",
         "/own/inikvtview"},
        {"then the current directory",
         {"/cwd/inikvtview", "/p1/inikvtview"},
         "/p1",
         "/cwd/inikvtview"},
        {"then PATH in its order",
         {"/p2/inikvtview", "/p3/inikvtview"},
         "/p1:/p2:/p3",
         "/p2/inikvtview"},
        {"a directory with a trailing slash", {"/p1/inikvtview"}, "/p1/", "/p1/inikvtview"},
        {"nowhere", {}, "/p1:/p2", ""},
        {"empty PATH", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> asked;
        // The found path is built by joining the directory and "inikvtview" with one slash, so
        // "/p1/" does not yield a doubled slash.
        const std::string found =
            FindEditorProgram("/own", "/cwd", c.pathValue, [&](const std::string& p) {
                asked.push_back(p);
                return c.present.count(p) > 0;
            });
        EXPECT_EQ(found, c.expected);
    }
}

// An empty own directory is skipped rather than probed. The empty element between the two colons
// probes the current directory a second time, in its place in PATH.
TEST(FindEditorProgram, EmptyPathElementMeansTheCurrentDirectory) {
    std::vector<std::string> asked;
    FindEditorProgram("", "/cwd", "/p1::/p2", [&](const std::string& p) {
        asked.push_back(p);
        return false;
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"/cwd/inikvtview", "/p1/inikvtview",
                                               "/cwd/inikvtview", "/p2/inikvtview"}));
}

}  // namespace
}  // namespace kvt::viewer
