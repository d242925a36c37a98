#pragma once
// What happens after every redraw pass besides showing the picture: the health changes go to
// the event log (warnings level), and, when the web server runs, the picture and the pass
// report are handed to it. Runs on the refresh thread; never waits for the web side.

#include "viewer/pass/health_log.h"
#include "viewer/pass/redraw_pass.h"
#include "viewer/web/snapshot_board.h"

#include <string>

namespace kvt::viewer {

class PassPublisher {
public:
    //! board: where the web server reads the latest pass (null: no web server).
    //! settingsPath: read for DELAY (the rhythm the server's /healthz judges by).
    PassPublisher(web::SnapshotBoard* board, std::string settingsPath);

    //! After a finished pass that took `seconds`: logs the health changes and publishes.
    void AfterPass(const RedrawResult& pass, double seconds);

private:
    web::SnapshotBoard* board_;
    std::string settingsPath_;
    HealthLog log_;
    long long count_ = 0;
};

//! The web side's report of a pass (pure; count and seconds as given).
web::PassReport ReportOf(const RedrawResult& pass, double finished, double seconds, long long count,
                         int delaySeconds);

}  // namespace kvt::viewer
