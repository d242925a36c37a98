/*
 * Parses the viewer's options against the kOptions table. Each "--" argument is looked up by its
 * name before any '='; its value is taken from after the '=' or from the next argument and handed
 * to the row's apply function, which records it in ViewerOptions or returns an error text. Rules
 * that span several options are checked by CheckCombination once every argument is read.
 * ViewerUsage builds the help text from the same table, so a new row shows up in both.
 */
#include "viewer/app/viewer_options.h"

#include <algorithm>
#include <charconv>

namespace kvt::viewer {
namespace {

bool ParseSide(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && out >= 1 &&
           out <= kMaxSnapshotSide;
}

// Mode is set before the check, so an empty value still leaves mode as Snapshot alongside the
// error.
std::string ApplySnapshot(ViewerOptions& o, std::string_view value) {
    o.mode = ViewerMode::Snapshot;
    if (value.empty()) return "--snapshot needs the name of the PNG file to write";
    o.snapshot.file = std::string(value);
    return {};
}

std::string ApplySize(ViewerOptions& o, std::string_view value) {
    if (value.empty()) return "--size needs a drawing size such as 1600x900";
    // Either case of x splits the sides; w and h reach the options only after both pass ParseSide,
    // so 0x900 fails on the width and changes nothing.
    const size_t x = value.find_first_of("xX");
    int w = 0, h = 0;
    if (x == std::string_view::npos || !ParseSide(value.substr(0, x), w) ||
        !ParseSide(value.substr(x + 1), h))
        return "bad drawing size \"" + std::string(value) +
               "\": expected WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSnapshotSide) +
               " pixels";
    o.snapshot.width = w;
    o.snapshot.height = h;
    return {};
}

std::string ApplyServe(ViewerOptions& o, std::string_view value) {
    // Set before the value is checked, so --serve counts as given even when its value is bad.
    o.serve.serve = true;
    const std::string expected =
        "--serve needs [ADDRESS:]PORT, such as 8080, 0.0.0.0:8080 or [::1]:8080 (port 0 to "
        "65535; 0: any free one)";
    if (value.empty()) return expected;
    if (!ParseServeEndpoint(value, o.serve.address, o.serve.port))
        return "bad address \"" + std::string(value) + "\": " + expected;
    return {};
}

std::string ApplyHeadless(ViewerOptions& o, std::string_view) {
    o.serve.headless = true;
    return {};
}

// Options that only make sense together, checked once all are read.
std::string CheckCombination(ViewerOptions& o) {
    if (o.serve.headless && !o.serve.serve)
        return "--headless needs --serve [ADDRESS:]PORT (there is nothing else to show)";
    if (o.serve.serve && o.mode == ViewerMode::Snapshot)
        return "--serve and --snapshot do not go together";
    // Headless mode is decided here rather than in ApplyHeadless, so --headless and --serve may
    // come in either order.
    if (o.serve.headless) o.mode = ViewerMode::Headless;
    return {};
}

std::string ApplyHelp(ViewerOptions& o, std::string_view) {
    o.mode = ViewerMode::Help;
    return {};
}

std::string ApplyVersion(ViewerOptions& o, std::string_view) {
    o.mode = ViewerMode::Version;
    return {};
}

// clang-format off
constexpr ViewerOption kOptions[] = {
    {"--snapshot", "FILE.png",
     "draw one picture into FILE.png and end (needs no display)",
     "--snapshot FILE.png [--size WIDTHxHEIGHT]", ApplySnapshot},
    {"--size", "WIDTHxHEIGHT",
     "drawing size of the picture or of the headless monitor, pixels (default 1600x900)", "",
     ApplySize},
    {"--serve", "[ADDR:]PORT",
     "also serve the web page and metrics on ADDR (default 127.0.0.1), PORT (0: any free one)",
     "--serve [ADDR:]PORT", ApplyServe},
    {"--headless", "", "run the monitor without a window or a display (needs --serve)",
     "--headless --serve [ADDR:]PORT [--size WIDTHxHEIGHT]", ApplyHeadless},
    {"--help", "", "print this text and end", "", ApplyHelp},
    {"--version", "", "print the version and end", "", ApplyVersion},
};
// clang-format on

const ViewerOption* Find(std::string_view name) {
    for (const ViewerOption& o : kOptions)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace

std::span<const ViewerOption> ViewerOptionTable() { return kOptions; }

ViewerOptions ParseViewerOptions(const std::vector<std::string>& args) {
    ViewerOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Arguments without a leading "--" are skipped, so ODBC=DSN and /use_tend pass through
        // untouched.
        if (arg.substr(0, 2) != "--") continue;  // the connection arguments, or not ours
        const size_t equals = arg.find('=');
        // With no '=', substr(0, npos) is the whole argument, so both --size=800x600 and --size
        // look up the --size row.
        const ViewerOption* option = Find(arg.substr(0, equals));
        if (!option) {
            o.error = "unknown option " + std::string(arg);
            o.showUsage = true;
            return o;
        }
        std::string value;
        if (equals != std::string_view::npos) {
            if (option->valueName.empty()) {
                o.error = std::string(option->name) + " takes no value";
                o.showUsage = true;
                return o;
            }
            value = std::string(arg.substr(equals + 1));
        } else if (!option->valueName.empty() && i + 1 < args.size()) {
            // The next argument is taken whatever it is; an option that needs a value but ends
            // args gets an empty one, which its apply function rejects.
            value = args[++i];
        }
        o.error = option->apply(o, value);
        // Help and Version stop the reading at once, so a later bad option is not reported and the
        // combination check is skipped.
        if (!o.error.empty() || o.mode == ViewerMode::Help || o.mode == ViewerMode::Version)
            return o;
    }
    o.error = CheckCombination(o);
    return o;
}

std::string ViewerUsage() {
    const std::string connection = " [CONNECTION...]";
    std::string text = "Usage: kvtview" + connection + "\n";
    // Only rows with a synopsis give a usage line: here --snapshot, --serve and --headless.
    for (const ViewerOption& o : kOptions)
        if (!o.synopsis.empty())
            text += "       kvtview " + std::string(o.synopsis) + connection + "\n";
    text += "       kvtview --help | --version\n\n";
    text +=
        "The station monitor \"Varurod\": one band per channel of kvtview.ini in the current\n"
        "directory, redrawn every DELAY seconds. Without an option it opens the window.\n\n"
        "Options:\n";
    size_t width = 0;
    const auto label = [](const ViewerOption& o) {
        return std::string(o.name) + (o.valueName.empty() ? "" : " " + std::string(o.valueName));
    };
    // The widest label sets the column: "--snapshot FILE.png", "--size WIDTHxHEIGHT" and "--serve
    // [ADDR:]PORT" are 19 characters, so "--help" is padded with 19 - 6 + 2 = 15 spaces and every
    // help text starts two spaces after the longest label.
    for (const ViewerOption& o : kOptions) width = std::max(width, label(o).size());
    for (const ViewerOption& o : kOptions) {
        const std::string l = label(o);
        text += "  " + l + std::string(width - l.size() + 2, ' ') + std::string(o.help) + "\n";
    }
    text +=
        "\nCONNECTION, each winning over the settings files:\n"
        "  ODBC=DSN       ODBC data source name\n"
        "  USER=NAME      database user\n"
        "  PASSWORD=TEXT  database password\n"
        "  DATA=DIR       root directory of the data files\n"
        "  /use_tend      catalogue queries use FILELIST.TEND\n"
        "  upd_tend       recompute FILELIST.TEND at start-up\n\n"
        "The connection keys come from the kvtview.ini beside the program when there is\n"
        "one, otherwise from ./kvtview.ini, then from kvt.ini ($KVT, else $WINDIR, else /etc).\n";
    return text;
}

}  // namespace kvt::viewer
