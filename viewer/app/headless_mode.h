#pragma once
// kvtview --headless --serve [ADDR:]PORT [--size WxH]: the monitor for servers. The same
// start-up and refresh cycle as the window (same DELAY, settings re-read every pass, same log)
// without any window or display; the pictures go to the web page only. Ends on SIGTERM or
// SIGINT after the pass under way.

#include "viewer/app/serve_options.h"
#include "viewer/app/snapshot_options.h"

#include <string>
#include <vector>

namespace kvt::viewer {

//! main() of the headless mode. Returns the exit status: 0 after a signal ended it, 1 when
//! start-up or the web server failed.
int HeadlessMain(int argc, char** argv, const std::vector<std::string>& args,
                 const SnapshotOptions& size, const ServeOptions& serve);

}  // namespace kvt::viewer
