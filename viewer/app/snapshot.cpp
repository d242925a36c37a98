/*
 * Runs the unattended start-up, draws one redraw pass at the requested size and saves it as a PNG,
 * using a white picture when the pass draws nothing.
 */
#include "viewer/app/snapshot.h"

#include "common/event_log.h"
#include "viewer/app/unattended_startup.h"
#include "viewer/pass/redraw_pass.h"
#include "viewer/pass/viewer_session.h"

#include <QImage>

#include <atomic>

namespace kvt::viewer {

int RunSnapshot(const std::vector<std::string>& args, const SnapshotOptions& options) {
    ViewerSession session(ViewerSession::DefaultSettingsPath(), args.empty() ? "" : args[0]);
    const StartupResult started = RunStartup(session, args, UnattendedStartupUi());
    if (!started.ok()) return 1;

    // Nothing here sets the flag; it stays false for the single pass.
    std::atomic<bool> redrawRequested{false};
    auto pass = RunRedrawPass(session, QSize(options.width, options.height), redrawRequested);
    QImage image;
    if (pass) {
        image = std::move(pass->image);
    } else {
        // What an empty window shows: a white area.
        PrintToStderr("snapshot", "nothing to draw (N# or NSEC# below 1); the picture is empty");
        image = QImage(options.width, options.height, QImage::Format_RGB32);
        image.fill(Qt::white);
    }
    const bool saved = image.save(QString::fromStdString(options.file), "PNG");
    // Logged before the save result is checked, so the stop line appears even when writing fails.
    WriteLog(std::string("KVTView stopped... (") + kVersionText + ")");
    if (!saved) {
        PrintToStderr("snapshot", "couldn't write " + options.file);
        return 1;
    }
    return 0;
}

}  // namespace kvt::viewer
