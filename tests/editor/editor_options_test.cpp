/*
 * Checks how the editor's arguments are sorted into edit, help, version and refused modes, and
 * what the usage text contains.
 */
#include "editor/editor_options.h"

#include <gtest/gtest.h>

namespace kvt::editor {
namespace {

TEST(EditorOptions, OnlyTheEditorsOwnOptionsBeginWithTwoDashes) {
    // Only arguments starting with "--" are options. No dash or one dash makes a file name or an
    // override, and --help anywhere wins. An unknown option, --help=1 or a bare -- is refused
    // rather than taken as a file name.
    struct Row {
        std::vector<std::string> args;
        EditorMode mode;
        const char* why;
    } rows[] = {
        {{}, EditorMode::Edit, "no argument: ./kvtview.ini"},
        {{"station.ini"}, EditorMode::Edit, "a settings file"},
        {{"ODBC=kvt", "USER=op"}, EditorMode::Edit, "connection overrides"},
        {{"-x.ini"}, EditorMode::Edit, "one dash is still a file name"},
        {{"--help"}, EditorMode::Help, "help"},
        {{"--version"}, EditorMode::Version, "version"},
        {{"ODBC=kvt", "--help"}, EditorMode::Help, "help anywhere"},
        {{"--settings"}, EditorMode::Refused, "an unknown option is never a file name"},
        {{"--help=1"}, EditorMode::Refused, "--help takes no value"},
        {{"--"}, EditorMode::Refused, "a bare --"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        const EditorOptions o = ParseEditorOptions(r.args);
        EXPECT_EQ(o.mode, r.mode);
        // An error text is present exactly when the mode is Refused.
        EXPECT_EQ(o.error.empty(), r.mode != EditorMode::Refused);
    }
    EXPECT_EQ(ParseEditorOptions({"--settings"}).error, "unknown option --settings");
}

TEST(EditorOptions, UsageShowsBothForms) {
    const std::string usage = EditorUsage();
    // rfind at position 0 checks that the usage text begins with this line.
    EXPECT_EQ(usage.rfind("Usage: inikvtview [SETTINGS-FILE]\n", 0), 0u);
    EXPECT_NE(usage.find("inikvtview ODBC=DSN [USER=NAME [PASSWORD=TEXT [DATA=DIR]]]"),
              std::string::npos);
    EXPECT_NE(usage.find("--help"), std::string::npos);
    EXPECT_NE(usage.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace kvt::editor
