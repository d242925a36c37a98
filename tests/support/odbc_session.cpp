/*
 * Runs SQL over a raw ODBC connection for tests. Every driver call is passed to Check, which turns
 * any result other than success or success-with-info into an OdbcError carrying all diagnostic
 * records of the handle involved. Each query uses a Statement that frees its handle on leaving
 * scope, even when Check throws, and Rows reads every column as text. OdbcSession keeps two
 * catalogue caches, table spellings and column presence, filled lazily by TableName and HasColumn
 * and cleared by Exec before any statement whose verb is not INSERT, UPDATE, DELETE or SELECT.
 */
#include "odbc_session.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "test_backends.h"

namespace kvt::test {
namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// All diagnostic records of the handle, "SQLSTATE: message" joined by "; ".
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string all;
    // Records are numbered from 1 and read until SQLGetDiagRec stops succeeding, normally with
    // SQL_NO_DATA after the last; a null handle reads none and gives the fallback text.
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (!all.empty()) all += "; ";
        all += reinterpret_cast<const char*>(state);
        all += ": ";
        all += reinterpret_cast<const char*>(message);
    }
    return all.empty() ? "no diagnostic record" : all;
}

// The one check every ODBC call of this file goes through: success (with or
// without info) passes; anything else throws with the diagnostics of `handle`.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    if (SQL_SUCCEEDED(rc)) return;
    throw OdbcError(what + " failed: " + Diagnostics(type, handle));
}

// Statement handle freed on every path.
class Statement {
public:
    explicit Statement(SQLHDBC hdbc) {
        // A failed allocation is diagnosed on the connection handle, because no statement handle
        // exists yet.
        Check(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt_), SQL_HANDLE_DBC, hdbc,
              "SQLAllocHandle(STMT)");
    }
    ~Statement() noexcept {
        if (hstmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, hstmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return hstmt_; }

    // Reads the rows of the current result set, every column as text.
    std::vector<Row> Rows() {
        SQLSMALLINT columns = 0;
        // The column count is read once, so every fetched row has exactly that many entries.
        Check(SQLNumResultCols(hstmt_, &columns), SQL_HANDLE_STMT, hstmt_, "SQLNumResultCols");
        std::vector<Row> rows;
        while (true) {
            const SQLRETURN rc = SQLFetch(hstmt_);
            if (rc == SQL_NO_DATA) break;
            Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLFetch");
            Row row;
            for (SQLUSMALLINT c = 1; c <= columns; ++c) row.push_back(Column(c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    // Reads one column in 4096-byte pieces. A truncated piece returns success with info and holds
    // 4095 characters plus a terminator, which are appended before asking again: a 10000-character
    // value arrives as 4095, 4095 and a final 1810 with SQL_SUCCESS. SQL_NULL_DATA gives nullopt,
    // and SQL_NO_DATA ends the loop with what has been gathered.
    std::optional<std::string> Column(SQLUSMALLINT column) {
        std::string value;
        char buffer[4096];
        while (true) {
            SQLLEN indicator = 0;
            const SQLRETURN rc =
                SQLGetData(hstmt_, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            Check(rc, SQL_HANDLE_STMT, hstmt_, "SQLGetData");
            if (indicator == SQL_NULL_DATA) return std::nullopt;
            if (rc == SQL_SUCCESS) {
                value.append(buffer);
                break;
            }
            // SQL_SUCCESS_WITH_INFO: truncated, the buffer is full up to its terminator.
            value.append(buffer, sizeof buffer - 1);
        }
        return value;
    }

    SQLHSTMT hstmt_ = SQL_NULL_HSTMT;
};

}  // namespace

// Adds no surrounding quotes; "it's" becomes "it''s".
std::string Quote(const std::string& value) {
    std::string quoted;
    for (char c : value) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

std::vector<std::string> DataSourceNames() {
    // Uses an environment handle of its own, freed before returning. It asks for the first entry
    // and then each next one until SQLDataSources stops succeeding, so an environment without data
    // sources gives an empty vector.
    PrepareOdbcEnvironment();
    SQLHENV henv = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv)))
        throw OdbcError("SQLAllocHandle(ENV) failed");
    std::vector<std::string> names;
    SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    while (SQL_SUCCEEDED(SQLDataSources(henv, direction, name, sizeof name, &nameLength,
                                        description, sizeof description, &descriptionLength))) {
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, henv);
    return names;
}

OdbcSession::OdbcSession(const std::string& dsn, const std::string& user,
                         const std::string& password) {
    PrepareOdbcEnvironment();
    SQLHENV henv = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv)))
        throw OdbcError("SQLAllocHandle(ENV) failed");
    // The catch below frees the handles because the destructor does not run when a constructor
    // throws; henv_ is reset so nothing points at the freed handle.
    henv_ = henv;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    try {
        Check(SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                            0),
              SQL_HANDLE_ENV, henv, "SQLSetEnvAttr");
        Check(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc), SQL_HANDLE_ENV, henv,
              "SQLAllocHandle(DBC)");
        const SQLRETURN rc =
            SQLConnect(hdbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(user.c_str())), SQL_NTS,
                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(password.c_str())), SQL_NTS);
        Check(rc, SQL_HANDLE_DBC, hdbc, "SQLConnect to \"" + dsn + "\"");
    } catch (...) {
        if (hdbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        SQLFreeHandle(SQL_HANDLE_ENV, henv);
        henv_ = nullptr;
        throw;
    }
    // hdbc_ is set only after SQLConnect succeeds, so the destructor disconnects only a connected
    // handle.
    hdbc_ = hdbc;
}

OdbcSession::OdbcSession(OdbcSession&& other) noexcept
    : henv_(other.henv_),
      hdbc_(other.hdbc_),
      tableNames_(std::move(other.tableNames_)),
      hasColumn_(std::move(other.hasColumn_)) {
    // With the source's handles nulled, its destructor frees nothing, so each handle is released
    // exactly once.
    other.henv_ = nullptr;
    other.hdbc_ = nullptr;
}

OdbcSession::~OdbcSession() noexcept {
    // The connection is released before the environment it was allocated from.
    if (hdbc_ != nullptr) {
        SQLDisconnect(static_cast<SQLHDBC>(hdbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(hdbc_));
    }
    if (henv_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(henv_));
}

bool OdbcSession::TryExec(const std::string& sql, std::string* error) {
    try {
        Exec(sql);
        return true;
    } catch (const OdbcError& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
}

void OdbcSession::Exec(const std::string& sql) {
    // Only statements that may create, drop or alter tables invalidate the caches.
    const auto first = sql.find_first_not_of(" \t\r\n");
    // The verb is the first six characters after leading blanks, upper-cased: "  create table x"
    // gives CREATE and clears the caches, and "select 1" keeps them. The caches are cleared before
    // execution, so a statement that fails also drops them.
    const std::string verb = Upper(sql.substr(first == std::string::npos ? 0 : first, 6));
    if (verb != "INSERT" && verb != "UPDATE" && verb != "DELETE" && verb != "SELECT") ForgetNames();
    Statement stmt(static_cast<SQLHDBC>(hdbc_));
    const SQLRETURN rc = SQLExecDirect(
        stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (rc == SQL_NO_DATA) return;
    Check(rc, SQL_HANDLE_STMT, stmt.get(), "\"" + sql + "\"");
}

void OdbcSession::ExecScript(const std::string& scriptText) {
    std::istringstream lines(scriptText);
    std::string line;
    std::string statement;
    // A statement ends only at a ';' that is the last non-blank character of its line; a ';'
    // inside a line stays in the text. Trailing CRs are stripped, so a CRLF script reads like an
    // LF one.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        // Only lines beginning with "--" after indentation are skipped; a "--" after code stays in
        // the statement.
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        statement += line;
        statement += '\n';
        const auto last = line.find_last_not_of(" \t");
        // last is never npos because blank lines were skipped. Erasing from the last ';' drops it
        // with the blanks and newline after it: "CREATE TABLE a(\n x INT);\n" runs as "CREATE
        // TABLE a(\n x INT".
        if (line[last] == ';') {
            statement.erase(statement.rfind(';'));
            Exec(statement);
            statement.clear();
        }
    }
    // Text after the last ';' runs as one more statement unless it holds only blanks and newlines.
    if (statement.find_first_not_of(" \t\n") != std::string::npos) Exec(statement);
}

std::vector<Row> OdbcSession::Query(const std::string& sql) {
    Statement stmt(static_cast<SQLHDBC>(hdbc_));
    Check(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                        SQL_NTS),
          SQL_HANDLE_STMT, stmt.get(), "\"" + sql + "\"");
    return stmt.Rows();
}

std::optional<std::string> OdbcSession::QueryText(const std::string& sql) {
    const auto rows = Query(sql);
    // A NULL first column also gives nullopt, because the Row entry itself is empty.
    if (rows.empty() || rows.front().empty()) return std::nullopt;
    return rows.front().front();
}

std::optional<double> OdbcSession::QueryDouble(const std::string& sql) {
    // Read as a double, not as text: drivers print doubles with fewer digits.
    Statement stmt(static_cast<SQLHDBC>(hdbc_));
    Check(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                        SQL_NTS),
          SQL_HANDLE_STMT, stmt.get(), "\"" + sql + "\"");
    // Only the first row is read; the driver converts its first column to a C double, and further
    // rows are dropped when the statement is freed.
    const SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) return std::nullopt;
    Check(rc, SQL_HANDLE_STMT, stmt.get(), "SQLFetch");
    double value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(stmt.get(), 1, SQL_C_DOUBLE, &value, sizeof value, &indicator),
          SQL_HANDLE_STMT, stmt.get(), "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

long long OdbcSession::QueryCount(const std::string& sql) {
    const auto text = QueryText(sql);
    if (!text) throw OdbcError("\"" + sql + "\" returned no count");
    // No row or a NULL throws; strtoll stops at the first non-digit, so "12abc" gives 12 and text
    // without leading digits gives 0.
    return std::strtoll(text->c_str(), nullptr, 10);
}

std::vector<std::string> OdbcSession::Tables() {
    Statement stmt(static_cast<SQLHDBC>(hdbc_));
    // Only entries of type TABLE are asked for, so views are not listed; the catalogue and the
    // table name are the first and third result columns, indexes 0 and 2 below.
    Check(SQLTables(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE")), SQL_NTS),
          SQL_HANDLE_STMT, stmt.get(), "SQLTables");
    // Some drivers list the tables of every database the account may see; keep
    // those of the current one.
    SQLCHAR current[256] = {};
    SQLINTEGER length = 0;
    // If the current catalogue cannot be read, the name is empty and no row is dropped by
    // catalogue; rows whose catalogue is NULL or empty are always kept.
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(static_cast<SQLHDBC>(hdbc_), SQL_ATTR_CURRENT_CATALOG,
                                         current, sizeof current, &length)))
        current[0] = '\0';
    const std::string catalog = reinterpret_cast<const char*>(current);
    std::vector<std::string> names;
    for (const auto& row : stmt.Rows()) {
        if (row.size() < 3 || !row[2]) continue;
        if (!catalog.empty() && row[0] && !row[0]->empty() && *row[0] != catalog) continue;
        // SQLite lists its own bookkeeping tables as tables too.
        if (row[2]->rfind("sqlite_", 0) == 0) continue;
        names.push_back(*row[2]);
    }
    return names;
}

std::vector<std::string> OdbcSession::Columns(const std::string& table) {
    Statement stmt(static_cast<SQLHDBC>(hdbc_));
    Check(SQLColumns(stmt.get(), nullptr, 0, nullptr, 0,
                     reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), SQL_NTS, nullptr,
                     0),
          SQL_HANDLE_STMT, stmt.get(), "SQLColumns(" + table + ")");
    std::vector<std::string> names;
    for (const auto& row : stmt.Rows()) {
        // COLUMN_NAME is the fourth column of the SQLColumns result, index 3 of the row.
        if (row.size() > 3 && row[3]) names.push_back(*row[3]);
    }
    return names;
}

std::string OdbcSession::TableName(const std::string& upperName) {
    // Filled once from Tables and reused until ForgetNames; a database without tables leaves it
    // empty, so every call lists tables again. Of two names differing only in case, emplace keeps
    // the first listed.
    if (tableNames_.empty()) {
        for (const auto& name : Tables()) tableNames_.emplace(Upper(name), name);
    }
    const auto it = tableNames_.find(Upper(upperName));
    // A name not found is returned as passed, e.g. STATIONS stays STATIONS.
    return it == tableNames_.end() ? upperName : it->second;
}

bool OdbcSession::HasColumn(const std::string& upperTable, const std::string& upperColumn) {
    // Both names are upper-cased, e.g. STATIONS.NAME, so spellings that differ only in case share
    // one entry; a missing column is cached as false.
    const std::string key = Upper(upperTable) + "." + Upper(upperColumn);
    if (const auto it = hasColumn_.find(key); it != hasColumn_.end()) return it->second;
    // The table goes to SQLColumns in the database's own spelling, as TableName finds it.
    const auto columns = Columns(TableName(upperTable));
    const bool present = std::any_of(columns.begin(), columns.end(), [&](const std::string& c) {
        return Upper(c) == Upper(upperColumn);
    });
    hasColumn_[key] = present;
    return present;
}

std::string OdbcSession::DbmsName() {
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    Check(SQLGetInfo(static_cast<SQLHDBC>(hdbc_), SQL_DBMS_NAME, name, sizeof name, &length),
          SQL_HANDLE_DBC, static_cast<SQLHDBC>(hdbc_), "SQLGetInfo(SQL_DBMS_NAME)");
    return reinterpret_cast<const char*>(name);
}

}  // namespace kvt::test
