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
    //! Channel filters found unusable ("STA::CH::LCODE [FILTER] at RATE"),
    //! each logged once for the session, not on every pass.
    std::set<std::string> refusedFilters;
};

}  // namespace kvt::viewer
