/*
 * Starts a WebService on the board at the parsed address and reports either the URL or the
 * failure.
 */
#include "viewer/app/web_start.h"

#include "common/event_log.h"

#include <cstdio>

namespace kvt::viewer {

std::unique_ptr<web::WebService> StartWebServer(web::SnapshotBoard& board,
                                                const ServeOptions& serve, std::string& error) {
    const QHostAddress address(QString::fromStdString(serve.address));
    auto service = std::make_unique<web::WebService>(board);
    const web::WebStart started = service->Start(address, static_cast<quint16>(serve.port));
    if (!started.ok) {
        error = "Couldn't start the web server on " + serve.address + ":" +
                std::to_string(serve.port) + ": " + started.error.toStdString();
        WriteLog(error);
        return nullptr;
    }
    // started.port is used rather than serve.port, so with port 0 the URL names the port the
    // system chose.
    const std::string url = web::WebUrl(address, started.port).toStdString();
    WriteLog("Web server: " + url);
    std::printf("kvtview: serving %s\n", url.c_str());
    // Flushed at once, so a reader of piped standard output sees the line without waiting.
    std::fflush(stdout);
    return service;
}

}  // namespace kvt::viewer
