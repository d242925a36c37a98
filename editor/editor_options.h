#pragma once
// The editor's own options: "--help" and "--version". Every other argument
// keeps the editor's grammar (a settings file, or the connection overrides),
// but an argument beginning with "--" is never taken for a settings file: an
// unknown one is an error, so no file named after an option is ever written.

#include <string>
#include <vector>

namespace kvt::editor {

enum class EditorMode {
    Edit,     //!< open the dialog
    Help,     //!< print the usage text and end
    Version,  //!< print the version and end
    Refused,  //!< an unknown "--" option: usage on stderr, exit status 2
};

struct EditorOptions {
    EditorMode mode = EditorMode::Edit;
    std::string error;  //!< for Refused: one line naming the option
};

//! Reads args (after the program name). The first "--" argument decides.
EditorOptions ParseEditorOptions(const std::vector<std::string>& args);

//! The usage text of "inikvtview --help", ending with a line feed.
std::string EditorUsage();

}  // namespace kvt::editor
