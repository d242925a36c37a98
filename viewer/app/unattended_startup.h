#pragma once
// Start-up without anybody at the screen (the snapshot, and any mode that runs
// under a service manager or at boot): nothing may wait for an answer.

#include "viewer/pass/viewer_session.h"

namespace kvt::viewer {

/// Callbacks for RunStartup that never block: the log directory question is
/// answered Yes (the program goes on without a log and says so), and every
/// text goes to stderr as "kvtview: CAPTION: TEXT".
StartupUi UnattendedStartupUi();

/// Writes "kvtview: CAPTION: TEXT" and a line feed to stderr.
void PrintToStderr(const std::string& caption, const std::string& text);

}  // namespace kvt::viewer
