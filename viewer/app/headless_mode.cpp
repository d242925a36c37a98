#include "viewer/app/headless_mode.h"

#include "common/event_log.h"
#include "common/profile.h"
#include "common/settings_keys.h"
#include "viewer/app/pass_publisher.h"
#include "viewer/app/termination_signals.h"
#include "viewer/app/unattended_startup.h"
#include "viewer/app/web_start.h"
#include "viewer/pass/redraw_pass.h"
#include "viewer/pass/viewer_session.h"
#include "viewer/window/refresh_thread.h"

#include <QGuiApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kvt::viewer {

int HeadlessMain(int argc, char** argv, const std::vector<std::string>& args,
                 const SnapshotOptions& size, const ServeOptions& serve) {
    // No display is needed, whatever the environment offers: fonts come from fontconfig.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    ViewerSession session(ViewerSession::DefaultSettingsPath(), args.empty() ? "" : args[0]);
    // Nobody is there to answer: a server is still worth running without a log.
    const StartupUi ui = UnattendedStartupUi();
    if (!RunStartup(session, args, ui).ok()) return 1;

    web::SnapshotBoard board;
    std::string error;
    std::unique_ptr<web::WebService> service = StartWebServer(board, serve, error);
    if (!service) {
        PrintToStderr("web server", error);
        return 1;
    }

    auto publisher = std::make_shared<PassPublisher>(&board, session.settingsPath());
    auto flags = std::make_shared<RefreshFlags>();
    RefreshHooks hooks;
    const QSize drawing(size.width, size.height);
    hooks.runPass = [&session, publisher, flags, drawing]() -> std::optional<TitleWindow> {
        const auto start = std::chrono::steady_clock::now();
        RedrawOptions options;
        options.stopRequested = &flags->stopRequested;
        std::optional<RedrawResult> drawn =
            RunRedrawPass(session, drawing, flags->redrawRequested, options);
        // A pass cut short by the stop request is not published.
        if (!drawn || drawn->stopped) return std::nullopt;
        publisher->AfterPass(
            *drawn,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!drawn->titleSet) return std::nullopt;
        return TitleWindow{drawn->titleStart, drawn->titleLength};
    };
    hooks.setTitle = [](const std::string&) {};  // no window: nothing shows a title
    hooks.readDelay = [path = session.settingsPath()]() -> std::optional<std::string> {
        if (std::optional<Profile> settings = Profile::LoadSettled(path))
            return settings->Text(keys::Delay);
        return std::nullopt;
    };
    RefreshThread refresh(std::move(hooks), flags);
    refresh.Start();

    const OnTerminationSignals quitOnSignals(&app, [] { QCoreApplication::quit(); });
    QGuiApplication::exec();

    refresh.RequestStop();
    // The pass stops after the channel under way; the stop line follows its last lines.
    const bool ended = refresh.WaitForEnd(std::chrono::milliseconds(120000));
    WriteLog(std::string("KVTView stopped... (") + kVersionText + ")");
    if (!ended) {
        // A pass hung (a database server that stopped answering): it still uses the session.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace kvt::viewer
