/*
 * Opens and owns the editor's ODBC environment and connection pair, lists the tables of the
 * connected database, fetches one text column of a query, and enumerates the driver manager's data
 * sources. Connect builds a temporary Environment, allocates a connection handle on it, connects
 * and prepares the session through PrepareSqlSession. Only when all of that succeeds do both
 * handles move into the object; every earlier exit frees what it had allocated. ListTables and
 * FetchTextColumn run an OdbcStatement on a stored connection handle, while ListDataSources uses
 * its own short-lived environment.
 */
#include "editor/editor_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "dblib/odbc_statement.h"
#include "dblib/sql_session.h"

namespace kvt::editor {
namespace {

// Both success codes count as success; SQL_NO_DATA and every error code do not.
bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Message text of diagnostic record 1 of `handle` (at most 1023 characters).
std::string DiagMessage(SQLSMALLINT type, SQLHANDLE handle) {
    // The SQLSTATE buffer takes five characters plus the terminator; only the message text is
    // returned.
    std::array<SQLCHAR, 6> state{};
    std::array<SQLCHAR, 1024> text{};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state.data(), &native, text.data(),
                                       static_cast<SQLSMALLINT>(text.size()), &len);
    // When there is no record or the call fails, the message is empty, so callers can store the
    // result without checking.
    if (!Succeeded(rc)) return {};
    // strnlen stops at the end of the buffer, so a text that fills it without a terminator is
    // still read within bounds.
    return std::string(reinterpret_cast<const char*>(text.data()),
                       strnlen(reinterpret_cast<const char*>(text.data()), text.size()));
}

// An environment handle set to ODBC 3, freed on scope exit.
class Environment {
public:
    Environment() {
        // On failure the handle goes back to null, so get() reports the failure and the destructor
        // frees nothing.
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_))) {
            h_ = SQL_NULL_HENV;
            return;
        }
        // The ODBC version is set before any connection handle is allocated on this environment,
        // which the driver manager requires for SQLAllocHandle with SQL_HANDLE_DBC.
        SQLSetEnvAttr(h_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment() noexcept {
        if (h_) SQLFreeHandle(SQL_HANDLE_ENV, h_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    SQLHENV get() const { return h_; }
    // Hands ownership to the caller; afterwards the destructor leaves the handle alone. Connect
    // keeps the environment this way only after full success.
    SQLHENV release() {
        SQLHENV h = h_;
        h_ = SQL_NULL_HENV;
        return h;
    }

private:
    SQLHENV h_ = SQL_NULL_HENV;
};

}  // namespace

// Reuses Disconnect, so both handles are freed on destruction.
EditorConnection::~EditorConnection() noexcept { Disconnect(); }

// The connection is freed before the environment it was allocated on. The null checks make a
// second call do nothing.
void EditorConnection::Disconnect() noexcept {
    if (hdbc_) {
        SQLDisconnect(static_cast<SQLHDBC>(hdbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(hdbc_));
        hdbc_ = nullptr;
    }
    if (henv_) {
        SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(henv_));
        henv_ = nullptr;
    }
}

ConnectOutcome EditorConnection::Connect(const std::string& dsn, const std::string& user,
                                         const std::string& password) {
    // Dropping the old connection first means a failed attempt leaves the object unconnected
    // rather than still holding the old connection.
    Disconnect();
    ConnectOutcome out;
    // env frees itself on every early return below; only the success path releases it.
    Environment env;
    if (!env.get()) {
        out.allocationFailed = true;
        return out;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    // No connection handle exists on this path, so only env has to be freed, and that happens when
    // it leaves scope.
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env.get(), &dbc))) {
        out.allocationFailed = true;
        return out;
    }
    const SQLRETURN rc =
        SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(user.c_str())), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(password.c_str())), SQL_NTS);
    // Anything but an error counts as connected (SQL_SUCCESS_WITH_INFO carries warnings only).
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        // The diagnostic is read before dbc is freed, because the record belongs to that handle.
        out.diagnostic = DiagMessage(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return out;
    }
    // The editor pastes channel codes into its own queries: they must stay literals.
    if (!PrepareSqlSession(dbc, &out.diagnostic)) {
        // The connection succeeded at this point, so it is disconnected before the handle is
        // freed; out.ok stays false.
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return out;
    }
    // Only here do the handles pass to the object, and connected() becomes true.
    henv_ = env.release();
    hdbc_ = dbc;
    out.ok = true;
    return out;
}

std::optional<std::vector<std::string>> EditorConnection::ListTables() const {
    // Returning nullopt when not connected keeps "no list" apart from an empty list.
    if (!hdbc_) return std::nullopt;
    OdbcStatement stmt(hdbc_);
    if (!stmt.ok()) return std::nullopt;
    // The table-type argument is given as a quoted value, the form SQLTables accepts for its list
    // of types.
    SQLCHAR type[] = "'TABLE'";
    if (!Succeeded(SQLTables(static_cast<SQLHSTMT>(stmt.handle()), nullptr, 0, nullptr, 0, nullptr,
                             0, type, SQL_NTS)))
        return std::nullopt;
    std::array<char, 64> name{};
    std::int64_t ind = 0;
    // Column 3 of the SQLTables result set is TABLE_NAME; a name longer than the 64-byte buffer
    // comes back cut.
    if (!stmt.BindText(3, name.data(), static_cast<std::int64_t>(name.size()), &ind))
        return std::nullopt;
    std::vector<std::string> tables;
    while (stmt.Fetch() == FetchResult::Row) {
        // Rows with a NULL name are skipped instead of being added as empty strings.
        if (ind == kSqlNullData) continue;
        tables.emplace_back(name.data(), strnlen(name.data(), name.size()));
    }
    stmt.CloseCursor();
    return tables;
}

std::optional<std::vector<std::optional<std::string>>> FetchTextColumn(void* hdbc,
                                                                       const std::string& sql,
                                                                       size_t bufferBytes) {
    // A buffer needs at least one character plus the terminator; for example, 2 bytes hold one
    // character.
    if (!hdbc || bufferBytes < 2) return std::nullopt;
    OdbcStatement stmt(hdbc);
    if (!stmt.ok() || !stmt.ExecDirect(sql)) return std::nullopt;
    std::vector<char> buf(bufferBytes);
    std::int64_t ind = 0;
    if (!stmt.BindText(1, buf.data(), static_cast<std::int64_t>(buf.size()), &ind))
        return std::nullopt;
    std::vector<std::optional<std::string>> values;
    while (true) {
        // Clearing the buffer before each fetch keeps a shorter value from showing the tail of the
        // row before it.
        std::fill(buf.begin(), buf.end(), '\0');
        // Any result other than a row, whether the end of the data or an error, ends the loop, and
        // the values read so far are returned.
        if (stmt.Fetch() != FetchResult::Row) break;
        // A NULL value is kept as nullopt, so each entry still lines up with its row.
        if (ind == kSqlNullData) {
            values.emplace_back(std::nullopt);
            continue;
        }
        values.emplace_back(std::string(buf.data(), strnlen(buf.data(), buf.size())));
    }
    stmt.CloseCursor();
    return values;
}

std::vector<DataSourceEntry> ListDataSources() {
    std::vector<DataSourceEntry> out;
    Environment env;
    if (!env.get()) return out;
    // Both passes append to the same out and share the kMaxDataSources cap. For example, with 256
    // system data sources the user pass adds nothing.
    auto enumerate = [&](SQLUSMALLINT first, bool isSystem) {
        // The first call uses the first-system or first-user direction; the calls after it use
        // SQL_FETCH_NEXT to continue within that group.
        SQLUSMALLINT direction = first;
        while (out.size() < kMaxDataSources) {
            std::array<SQLCHAR, 512> name{};
            std::array<SQLCHAR, 512> description{};
            SQLSMALLINT nameLen = 0;
            SQLSMALLINT descLen = 0;
            const SQLRETURN rc = SQLDataSources(
                env.get(), direction, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                description.data(), static_cast<SQLSMALLINT>(description.size()), &descLen);
            // SQL_NO_DATA at the end of the list, or any error, ends this pass.
            if (!Succeeded(rc)) break;
            // The description is fetched but not kept; only the name and its group are stored.
            out.push_back(
                {std::string(reinterpret_cast<const char*>(name.data()),
                             strnlen(reinterpret_cast<const char*>(name.data()), name.size())),
                 isSystem});
            direction = SQL_FETCH_NEXT;
        }
    };
    // The system pass runs first, so system entries come before user entries.
    enumerate(SQL_FETCH_FIRST_SYSTEM, true);
    enumerate(SQL_FETCH_FIRST_USER, false);
    return out;
}

}  // namespace kvt::editor
