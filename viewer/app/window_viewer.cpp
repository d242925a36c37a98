#include "viewer/app/window_viewer.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "common/qt/qt_translations.h"
#include "viewer/app/pass_publisher.h"
#include "viewer/app/termination_signals.h"
#include "viewer/app/web_start.h"
#include "viewer/pass/redraw_pass.h"
#include "viewer/window/monitor_table.h"
#include "viewer/window/startup_dialogs.h"

namespace kvt::viewer {
namespace {

// The redraw pass as the window runs it: what the pass hands back, as the window keeps it.
FramePass WindowPass(ViewerSession& session, std::shared_ptr<PassPublisher> publisher) {
    return [&session, publisher](
               QSize size, std::atomic<bool>& redrawRequested,
               const std::atomic<bool>& stopRequested) -> std::optional<FramePicture> {
        const auto start = std::chrono::steady_clock::now();
        RedrawOptions options;
        options.stopRequested = &stopRequested;
        std::optional<RedrawResult> drawn = RunRedrawPass(session, size, redrawRequested, options);
        // A pass cut short by the closing window is not shown or published.
        if (!drawn || drawn->stopped) return std::nullopt;
        publisher->AfterPass(
            *drawn,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        FramePicture picture;
        picture.windowStart = drawn->windowStart;
        picture.windowEnd = drawn->windowEnd;
        picture.titleSet = drawn->titleSet;
        picture.titleStart = drawn->titleStart;
        picture.titleLength = drawn->titleLength;
        picture.drawWidth = drawn->drawingWidth;
        picture.drawHeight = drawn->drawingHeight;
        picture.latestTimes = drawn->latestTimes;
        picture.image = std::move(drawn->image);
        return picture;
    };
}

}  // namespace

int RunWindowViewer(ViewerSession& session, const std::vector<std::string>& args,
                    const StartupUi& ui, FrameOptions frame, const ServeOptions& serve) {
    const StartupResult started = RunStartup(session, args, ui);
    if (!started.ok()) return 1;

    web::SnapshotBoard board;
    std::unique_ptr<web::WebService> web;
    if (serve.serve) {
        std::string error;
        web = StartWebServer(board, serve, error);
        if (!web) {
            if (ui.showError) ui.showError(error, kAppTitle);
            return 1;
        }
    }
    RecordMonitors(monitorRects());
    frame.settingsPath = session.settingsPath();
    frame.pass = WindowPass(
        session, std::make_shared<PassPublisher>(web ? &board : nullptr, session.settingsPath()));
    CMainFrame window(std::move(frame));
    // SIGTERM (a logout, a service manager, kill) and SIGINT close the window the way the user
    // does, so the stop line is logged and the refresh thread ends before the process does.
    const OnTerminationSignals closeOnSignals(&window, [&window] { window.close(); });
    window.showMaximized();
    return QApplication::exec();
}

int WindowMain(int argc, char** argv, const ServeOptions& serve) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    InstallRussianQtTranslations(app);
    // Numbers in SQL texts and log lines are written with a decimal point, whatever the
    // user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    const std::vector<std::string> args(argv, argv + argc);
    ViewerSession session(ViewerSession::DefaultSettingsPath(), args.empty() ? "" : args[0]);
    const int code = RunWindowViewer(session, args, MessageBoxStartupUi(), {}, serve);
    if (RefreshThread::Running() > 0) {
        // A pass hung past the window's wait at close (a database server that stopped answering,
        // say). It still uses the session, the application and the process log: the process ends
        // here instead of destroying them under it. The log is written straight to its file, so
        // only the standard streams need flushing.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace kvt::viewer
