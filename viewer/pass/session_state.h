#pragma once
// The database objects of the viewer session (internal to the viewer's core).

#include "common/connection_settings.h"
#include "common/settings_keys.h"
#include "dblib/db_schema.h"
#include "dblib/wave_database.h"
#include "viewer/pass/viewer_session.h"

#include <set>
#include <string>

namespace kvt::viewer {

struct ViewerSession::State {
    //! viewFile: the view settings file, which gives the connection when no
    //! kvtview.ini lies beside the program.
    State(std::string_view programPath, EnvLookup env, std::string viewFile)
        : connection(kSettingsFileName, programPath, std::move(env), std::move(viewFile)) {}

    CDbSchema schema;               //!< names for the viewer's own statements
    ConnectionSettings connection;  //!< resolves the connection values
    CWaveDatabase database;         //!< the one catalogue connection
    //! A reconnect failed during the current pass: the rest of the pass does
    //! not try again (each attempt may wait for the driver's login timeout).
    bool reconnectFailed = false;
    //! The catalogue connection is lost and every reconnect so far failed:
    //! "connection lost: ..." has been logged, "connection back" is due.
    bool connectionLost = false;
    //! Catalogue questions that could not be asked or failed for want of a
    //! connection, counted over the session; a channel compares the count
    //! before and after its questions.
    long long failedQuestions = 0;
    //! Channel filters found unusable ("STA::CH::LCODE [FILTER] at RATE"),
    //! each logged once for the session, not on every pass.
    std::set<std::string> refusedFilters;
    //! N# value above the channel limit that the log has named (0: none), so
    //! that the warning comes once, not on every pass.
    int cutChannelCount = 0;
};

}  // namespace kvt::viewer
