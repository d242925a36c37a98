#pragma once
// The viewer's own program options, from one table that also writes the usage
// text: "--snapshot FILE.png" renders one picture into a PNG file instead of
// opening the window, "--size WIDTHxHEIGHT" sets its drawing size, "--serve"
// and "--headless" add the web server (serve_options.h), "--help" and
// "--version" print and end. The connection arguments (ODBC=, USER=, ...,
// read by ConnectionSettings) and any other argument not beginning with "--"
// are left alone; an unknown "--" option is an error. Pure.
//
// A new option is one row of the table in viewer_options.cpp and, when it
// carries a value, a field below.

#include "viewer/app/serve_options.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::viewer {

//! What the program is asked to do.
enum class ViewerMode {
    Window,    //!< the monitor window
    Snapshot,  //!< one picture into a PNG file
    Headless,  //!< the refresh cycle and the web server without a window (--headless)
    Help,      //!< print the usage text and end
    Version,   //!< print the version and end
};

struct SnapshotOptions {
    std::string file;  //!< PNG file to write
    int width = 1600;  //!< drawing width, pixels
    int height = 900;  //!< drawing height, pixels
};

struct ViewerOptions {
    ViewerMode mode = ViewerMode::Window;
    SnapshotOptions snapshot;  //!< --snapshot and --size (also the headless drawing size)
    ServeOptions serve;        //!< --serve and --headless
    //! Non-empty: the options are unusable (one line for the user).
    std::string error;
    //! The error is an unknown option: the usage text goes with it.
    bool showUsage = false;
};

//! One row of the option table.
struct ViewerOption {
    std::string_view name;       //!< "--snapshot"
    std::string_view valueName;  //!< "FILE.png"; empty: the option takes no value
    std::string_view help;       //!< one line of the usage text
    //! Synopsis of the mode the option selects ("--snapshot FILE.png [--size
    //! WIDTHxHEIGHT]"), one usage line; empty for options of another mode.
    std::string_view synopsis;
    //! Takes the option into options; value is empty for options without one.
    //! Returns an error text, empty when the value is good.
    std::string (*apply)(ViewerOptions& options, std::string_view value);
};

//! Largest accepted drawing width or height, pixels.
inline constexpr int kMaxSnapshotSide = 16384;

//! The option table, in the order of the usage text.
std::span<const ViewerOption> ViewerOptionTable();

//! Reads the options from args (args[0] is the program path). "--name value"
//! and "--name=value" are both accepted for options with a value. "--help" and
//! "--version" end the reading. --headless needs --serve, and neither goes
//! with --snapshot.
ViewerOptions ParseViewerOptions(const std::vector<std::string>& args);

//! The usage text of "kvtview --help", ending with a line feed.
std::string ViewerUsage();

}  // namespace kvt::viewer
