/*
 * Readies a fresh ODBC connection for quoted values: it asks the server for its DBMS name and,
 * where backslashes are escapes by default, turns them off for the session.
 */
#include "dblib/sql_session.h"

#include "dblib/odbc_handles.h"
#include "dblib/sql_text.h"

namespace kvt {

bool PrepareSqlSession(void* hdbc, std::string* diagnostic) {
    std::string local;
    // When no diagnostic is wanted, messages are written to a local string.
    std::string* diag = diagnostic != nullptr ? diagnostic : &local;
    if (hdbc == nullptr) {
        *diag = "not connected";
        return false;
    }
    char name[128] = {};
    SQLSMALLINT length = 0;
    if (!odbc::Succeeded(odbc::Check(
            SQLGetInfo(static_cast<SQLHDBC>(hdbc), SQL_DBMS_NAME, name, sizeof name, &length),
            SQL_HANDLE_DBC, static_cast<SQLHDBC>(hdbc), diag)))
        return false;
    if (!sql::BackslashEscapesByDefault(name)) return true;
    odbc::Statement st(static_cast<SQLHDBC>(hdbc), diag);
    if (!st.ok()) return false;
    if (!st.ExecDirect(sql::NoBackslashEscapesStatement())) {
        *diag = "cannot turn off backslash escapes: " + *diag;
        return false;
    }
    return true;
}

}  // namespace kvt
