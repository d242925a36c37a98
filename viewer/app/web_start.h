#pragma once
// Starting the web server of the window and headless modes: listen where the options say,
// print and log the address it serves.

#include "viewer/app/serve_options.h"
#include "viewer/web/web_service.h"

#include <memory>
#include <string>

namespace kvt::viewer {

//! Starts a web server on board at the options' address. On success prints "kvtview: serving
//! URL" on standard output and logs "Web server: URL"; on failure returns null and sets error
//! (also logged).
std::unique_ptr<web::WebService> StartWebServer(web::SnapshotBoard& board,
                                                const ServeOptions& serve, std::string& error);

}  // namespace kvt::viewer
