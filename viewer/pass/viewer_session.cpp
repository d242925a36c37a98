/*
 * Brings a viewer session up: log, settings, connection values, connect, schema, the optional TEND
 * repair or check, then log lines about the connection, the server, missing indexes and the time
 * shift. RunStartup drives these steps in order and stops early, with a status and a message, when
 * the user declines to run without a log or the connection fails. RepairTend and CheckTend run
 * their statements on the session's one connection, so they must follow Connect and the schema
 * refresh. The session's State is made in the constructor and reached through state().
 */
#include "viewer/pass/viewer_session.h"

#include "common/connection_report.h"
#include "common/connection_settings.h"
#include "common/event_log.h"
#include "common/profile.h"
#include "common/settings_keys.h"
#include "common/user_directories.h"
#include "dblib/odbc_statement.h"
#include "viewer/pass/session_state.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kvt::viewer {
namespace {

// Any other return code, no data included, counts as failure.
bool Succeeded(int rc) { return rc == 0 || rc == 1; }  // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO

void Show(const std::function<void(const std::string&, const std::string&)>& box,
          const std::string& text, const std::string& caption) {
    // An empty callback is skipped, since calling it would throw.
    if (box) box(text, caption);
}

// Recomputes FILELIST.TEND from TBEGIN + TQTY. True when the update succeeded.
bool RepairTend(ViewerSession& session, const StartupUi& ui) {
    auto& st8 = session.state();
    OdbcStatement st(st8.database.hdbc());
    if (!st.ok()) return false;  // no statement: the repair is skipped
    const FileListNames& f = st8.schema.fileList;
    // Rewrites every row: TBEGIN 1000 with TQTY 60 gives TEND 1060.
    const std::string sql =
        std::string("update ") + f.name + " set " + f.TEND + "=" + f.TBEGIN + "+" + f.TQTY;
    st.ExecDirect(sql);
    if (Succeeded(st.lastReturn())) {
        const std::string text = "Field TEND (table FILELIST) has been updated!!!";
        WriteLog(text);
        Show(ui.showInfo, text, kAppTitle);
        return true;
    }
    // Any other outcome, "no data" of an empty table included, is reported
    // with the driver's text (which may be empty).
    WriteLog(st.diagnostic());
    Show(ui.showInfo, st.diagnostic(), kAppTitle);
    return false;
}

// Turns useTendField off when some FILELIST row has no usable TEND.
void CheckTend(ViewerSession& session, const StartupUi& ui) {
    auto& st8 = session.state();
    OdbcStatement st(st8.database.hdbc());
    if (!st.ok()) return;
    const FileListNames& f = st8.schema.fileList;
    const std::string sql = std::string("select count(*) from ") + f.name + " where " + f.TEND +
                            " is null or " + f.TEND + "=0";
    st.ExecDirect(sql);
    if (!Succeeded(st.lastReturn())) {
        WriteLog(st.diagnostic());
        Show(ui.showInfo, st.diagnostic(), kAppTitle);
        return;
    }
    std::int32_t count = 0;
    std::int64_t indicator = 0;
    st.BindInt32(1, &count, &indicator);
    FetchResult fetched = st.Fetch();
    // Both a missing row and a count above 0, say 3, turn the TEND field off; a failed statement
    // above leaves useTendField as it was.
    if (fetched != FetchResult::Row || count != 0) session.useTendField = false;
    st.CloseCursor();
}

}  // namespace

ViewerSession::ViewerSession(std::string settingsPath, std::string programPath,
                             std::function<const char*(const char*)> getenv)
    : settingsPath_(std::move(settingsPath)),
      programPath_(std::move(programPath)),
      state_(std::make_unique<State>(programPath_, std::move(getenv), settingsPath_)) {}

// Defaulted here, where State's definition is visible through session_state.h.
ViewerSession::~ViewerSession() = default;

std::string ViewerSession::DefaultSettingsPath() { return "./" + std::string(kSettingsFileName); }

StartupResult RunStartup(ViewerSession& session, const std::vector<std::string>& args,
                         const StartupUi& ui) {
    StartupResult result;
    auto& state = session.state();

    // 1-2. The log first; without it the user decides whether to go on.
    const bool logOn = InitLog(session.settingsPath());
    Profile settings = Profile::Load(session.settingsPath());
    session.logDirText = LogDirectory(settings);
    // A missing askYesNo callback counts as a no, so startup ends with LogDeclined.
    if (!logOn) {
        const std::string question = "Couldn't find (create) LOG directory (" + session.logDirText +
                                     ").\r\nDo you want to continue application without LOG-file?";
        if (!ui.askYesNo || !ui.askYesNo(question, "LOG-file warning")) {
            result.status = StartupStatus::LogDeclined;
            result.message = question;
            return result;
        }
    }
    // 3.
    WriteLog(std::string("KVTView started... (") + kVersionText + ")");

    // 4-5. Connection values, handed to the catalogue.
    const std::vector<std::string> arguments(args.size() > 1 ? args.begin() + 1 : args.end(),
                                             args.end());
    // arguments drops args[0] and is empty with one argument or none. The loaded values are copied
    // into the session before they reach the library.
    const ConnectionValues values = state.connection.Load(arguments);
    session.dsn = values.dsn;
    session.user = values.user;
    session.dataDir = values.dataDir;
    session.useTendField = values.useTend;
    // A value the library refuses is not used; the failure report names it.
    RefusedValues refused;
    // Only these three are checked for kValueTooLong; the results for the data directory and
    // use_tend are not read.
    refused.dsn = state.database.SetParameter("odbc", values.dsn.c_str()) == db::kValueTooLong;
    refused.user = state.database.SetParameter("user", values.user.c_str()) == db::kValueTooLong;
    refused.password =
        state.database.SetParameter("password", values.password.c_str()) == db::kValueTooLong;
    state.database.SetParameter("data", values.dataDir.c_str());
    state.database.SetParameter("use_tend", values.useTend ? "1" : "0");

    // 6.
    if (!state.database.Connect()) {
        // connected stays false on this path; the report lines go to the log and, after the error
        // box, to stderr.
        result.status = StartupStatus::ConnectFailed;
        result.message = "Couldn't connect to database: " + values.dsn + ".\r\nProgam terminated";
        WriteLog(result.message);
        result.details =
            ConnectionFailureReport(state.connection, values, state.database.lastDiagnostic(),
                                    refused, kMaxConnectionParameter);
        for (const std::string& line : result.details) WriteLog(line);
        Show(ui.showError, result.message, "Database connection");
        // For the person at the terminal or reading the service's journal.
        for (const std::string& line : result.details)
            std::fprintf(stderr, "kvtview: %s\n", line.c_str());
        return result;
    }
    session.connected = true;

    // 7.
    state.schema.Refresh(state.database.hdbc());
    session.tendUpdated = false;

    // 8-9. TEND repair on request, else a check that every row has an end time.
    if (session.useTendField) {
        // A repair runs when the settings key is non-zero or the command line asked for one.
        const bool wanted = settings.Int(keys::DbUpdTend) != 0 || values.updTendArgument;
        if (wanted) session.tendUpdated = RepairTend(session, ui);
        // The check runs when no repair was wanted or the repair failed, and it may switch
        // useTendField off, which the banner below then reports.
        if (!session.tendUpdated) CheckTend(session, ui);
    }

    // 10. Banner.
    WriteLog("Connected to database. ODBC: " + values.dsn + "  USER: " + values.user);
    WriteLog("Catalog with data: " + values.dataDir);
    WriteLog("Log directory: " + session.logDirText);
    WriteLog(std::string("Use TEND field (table FILELIST): ") +
             (session.useTendField ? "YES" : "NO"));
    WriteLog(std::string("Update TEND field (table FILELIST): ") +
             (session.tendUpdated ? "YES" : "NO"));
    if (args.size() > 1) WriteLog("Command line: " + CommandLineLogText(args, values.password));

    // 11. Database type, for the log only.
    std::string dbmsName, dbmsVersion;
    // The type is logged as unknown only when the call fails and gives no name. A failing call
    // that still names the server goes on to the MySQL test, a case-insensitive match of the first
    // five characters, which logs the version when one was given.
    if (state.database.GetServerInfo(dbmsName, dbmsVersion) != 0 && dbmsName.empty()) {
        WriteLog("Couldn't define database type");
    } else if (dbmsName.size() >= 5 && strncasecmp(dbmsName.c_str(), "mysql", 5) == 0 &&
               !dbmsVersion.empty()) {
        WriteLog("MySQL version of database is " + dbmsVersion);
    }

    // Indexes the pass's catalogue questions need: named once, never created here.
    std::vector<CatalogueIndex> indexes;
    // Warnings are written only when the index list was read, one line per missing index.
    if (state.database.ListCatalogueIndexes(indexes) == db::kOk) {
        for (const MissingIndex& m : MissingCatalogueIndexes(
                 state.schema, indexes, session.useTendField, DialectOfServer(dbmsName)))
            WriteLog("[WARNING]: The catalogue has no index for " + m.purpose +
                     ", so every pass reads more as the catalogue grows: " + m.statement);
    }

    // Time shift (logged; each pass reads it again) and the drawing font.
    session.timeShift = settings.Int(keys::TShift);
    WriteLog("Time shift = " + std::to_string(session.timeShift));
    session.fontName = settings.Text(keys::FontName);
    session.fontSize = settings.Int(keys::FontSize);

    // Reached only after a successful connect; failures in the TEND repair, the check or the index
    // listing leave the status unchanged.
    result.status = StartupStatus::Started;
    return result;
}

}  // namespace kvt::viewer
