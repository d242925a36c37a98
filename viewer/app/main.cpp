// kvtview: the station monitor.
//
//   kvtview [ODBC=..] [USER=..] [PASSWORD=..] [DATA=..] [/use_tend] [upd_tend]
//   kvtview --snapshot FILE.png [--size WIDTHxHEIGHT] [connection arguments]
//   kvtview --serve [ADDR:]PORT [connection arguments]              (window and web page)
//   kvtview --headless --serve [ADDR:]PORT [--size WIDTHxHEIGHT] [connection arguments]
//   kvtview --help | --version

#include "common/user_directories.h"
#include "common/version.h"
#include "viewer/app/headless_mode.h"
#include "viewer/app/snapshot.h"
#include "viewer/app/viewer_options.h"
#include "viewer/app/window_viewer.h"

#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Without a display the picture is still drawn, on Qt's off-screen platform.
void UseOffscreenWithoutDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int SnapshotMain(int argc, char** argv, const std::vector<std::string>& args,
                 const kvt::viewer::SnapshotOptions& options) {
    UseOffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    // Numbers in SQL texts and log lines are written with a decimal point,
    // whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    return kvt::viewer::RunSnapshot(args, options);
}

}  // namespace

int main(int argc, char** argv) {
    using kvt::viewer::ViewerMode;
    const std::vector<std::string> args(argv, argv + argc);
    const kvt::viewer::ViewerOptions options = kvt::viewer::ParseViewerOptions(args);
    if (!options.error.empty()) {
        std::fprintf(stderr, "kvtview: %s\n", options.error.c_str());
        if (options.showUsage) std::fputs(kvt::viewer::ViewerUsage().c_str(), stderr);
        return 2;
    }
    switch (options.mode) {
        case ViewerMode::Help:
            std::fputs(kvt::viewer::ViewerUsage().c_str(), stdout);
            return 0;
        case ViewerMode::Version:
            std::printf("kvtview %s\n", kvt::kVersionText);
            return 0;
        case ViewerMode::Snapshot:
            kvt::UsePrivateRuntimeDirectory();
            return SnapshotMain(argc, argv, args, options.snapshot);
        case ViewerMode::Headless:
            kvt::UsePrivateRuntimeDirectory();
            return kvt::viewer::HeadlessMain(argc, argv, args, options.snapshot, options.serve);
        case ViewerMode::Window:
            break;
    }
    kvt::UsePrivateRuntimeDirectory();
    return kvt::viewer::WindowMain(argc, argv, options.serve);
}
