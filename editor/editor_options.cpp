/*
 * Decides from the arguments whether the editor opens its dialog, prints help or its version, or
 * refuses an unknown option, and supplies the usage text for those outputs.
 */
#include "editor/editor_options.h"

namespace kvt::editor {

EditorOptions ParseEditorOptions(const std::vector<std::string>& args) {
    EditorOptions o;
    for (const std::string& arg : args) {
        // Arguments without a leading "--" are passed over here and left to the settings-file and
        // connection grammar.
        if (arg.rfind("--", 0) != 0) continue;
        if (arg == "--help") {
            o.mode = EditorMode::Help;
        } else if (arg == "--version") {
            o.mode = EditorMode::Version;
        } else {
            o.mode = EditorMode::Refused;
            o.error = "unknown option " + arg;
        }
        // Returns at the first "--" argument, so any later ones are never looked at; "--help
        // --bogus" gives Help.
        return o;
    }
    // With no "--" argument the mode stays Edit.
    return o;
}

std::string EditorUsage() {
    return "Usage: inikvtview [SETTINGS-FILE]\n"
           "       inikvtview ODBC=DSN [USER=NAME [PASSWORD=TEXT [DATA=DIR]]]\n"
           "       inikvtview --help | --version\n"
           "\n"
           "The settings editor of the station monitor kvtview: channels, data source and\n"
           "display of SETTINGS-FILE (default ./kvtview.ini; a relative name is taken in the\n"
           "current directory). With ODBC= the dialog starts from that connection instead of\n"
           "the one in the file.\n"
           "\n"
           "Options:\n"
           "  --help     print this text and end\n"
           "  --version  print the version and end\n";
}

}  // namespace kvt::editor
