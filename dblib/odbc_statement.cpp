/*
 * Wraps one statement handle allocated on a connection it does not own. Each wrapped call first
 * checks ok() and fails without reaching the driver when no handle exists. Otherwise it stores the
 * return code in lastReturn_ and, on failure, the first diagnostic in diagnostic_ through Check.
 * ExecDirect and Fetch handle SQL_NO_DATA before Check, because Check would count it as a failure.
 * The usual order is ExecDirect, the Bind calls, Fetch until NoData, then CloseCursor before
 * running again.
 */
#include "dblib/odbc_statement.h"

#include "dblib/odbc_handles.h"

#include <type_traits>

namespace kvt {

// The Bind methods reinterpret std::int64_t indicators as SQLLEN pointers, which is valid only
// when both are the same size.
static_assert(sizeof(SQLLEN) == sizeof(std::int64_t), "indicators are bound as 64-bit words");
static_assert(std::is_same_v<SQLHANDLE, void*>, "handles are passed as void*");

// The constructor is noexcept, so an exception while building the diagnostic string is swallowed.
// In that case diagnostic_ may stay empty while lastReturn_ still holds the failing code.
// Allocation diagnostics are read from the connection, because no statement handle exists yet.
OdbcStatement::OdbcStatement(void* hdbc) noexcept {
    if (hdbc == nullptr) {
        lastReturn_ = SQL_INVALID_HANDLE;
        diagnostic_ = "not connected";
        return;
    }
    SQLHANDLE h = nullptr;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h);
    lastReturn_ = rc;
    if (odbc::Succeeded(rc)) {
        hstmt_ = h;
    } else {
        try {
            odbc::Check(rc, SQL_HANDLE_DBC, hdbc, &diagnostic_);
        } catch (...) {
        }
    }
}

OdbcStatement::~OdbcStatement() noexcept {
    if (hstmt_ != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, hstmt_);
}

// odbc::Check writes only on failure, so diagnostic_ is cleared first; after a success
// diagnostic() is empty. Returns false for SQL_NO_DATA, which is why callers that accept it
// intercept it first.
bool OdbcStatement::Check(short rc) {
    lastReturn_ = rc;
    diagnostic_.clear();
    odbc::Check(rc, SQL_HANDLE_STMT, hstmt_, &diagnostic_);
    return odbc::Succeeded(rc);
}

// The string_view is copied because SQLExecDirect needs a zero-terminated, mutable SQLCHAR buffer
// for SQL_NTS.
bool OdbcStatement::ExecDirect(std::string_view sql) {
    if (!ok()) return false;
    std::string text(sql);
    const SQLRETURN rc = SQLExecDirect(hstmt_, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // An update or delete that matched no row reports SQL_NO_DATA: it ran.
    if (rc == SQL_NO_DATA) {
        lastReturn_ = rc;
        diagnostic_.clear();
        return true;
    }
    return Check(rc);
}

// The row count travels in the pointer argument itself, as ODBC integer attributes do;
// SetMaxRows(1), for example, passes the value 1, and the length argument is unused.
bool OdbcStatement::SetMaxRows(std::uint64_t rows) {
    if (!ok()) return false;
    return Check(SQLSetStmtAttr(hstmt_, SQL_ATTR_MAX_ROWS,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0));
}

// Each Bind passes sizeof *value as the buffer length; for BindDouble that is 8 bytes.
bool OdbcStatement::BindDouble(int column, double* value, std::int64_t* indicator) {
    if (!ok()) return false;
    return Check(SQLBindCol(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, value,
                            sizeof *value, reinterpret_cast<SQLLEN*>(indicator)));
}

bool OdbcStatement::BindInt32(int column, std::int32_t* value, std::int64_t* indicator) {
    if (!ok()) return false;
    return Check(SQLBindCol(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, value,
                            sizeof *value, reinterpret_cast<SQLLEN*>(indicator)));
}

bool OdbcStatement::BindInt16(int column, std::int16_t* value, std::int64_t* indicator) {
    if (!ok()) return false;
    return Check(SQLBindCol(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_SSHORT, value,
                            sizeof *value, reinterpret_cast<SQLLEN*>(indicator)));
}

bool OdbcStatement::BindInt64(int column, std::int64_t* value, std::int64_t* indicator) {
    if (!ok()) return false;
    return Check(SQLBindCol(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, value,
                            sizeof *value, reinterpret_cast<SQLLEN*>(indicator)));
}

bool OdbcStatement::BindText(int column, char* buffer, std::int64_t size, std::int64_t* indicator) {
    if (!ok()) return false;
    return Check(SQLBindCol(hstmt_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer, size,
                            reinterpret_cast<SQLLEN*>(indicator)));
}

// SQL_NO_DATA is recorded here as a normal end, with an empty diagnostic, rather than going
// through Check.
FetchResult OdbcStatement::Fetch() {
    if (!ok()) return FetchResult::Error;
    const SQLRETURN rc = SQLFetch(hstmt_);
    if (rc == SQL_NO_DATA) {
        lastReturn_ = rc;
        diagnostic_.clear();
        return FetchResult::NoData;
    }
    return Check(rc) ? FetchResult::Row : FetchResult::Error;
}

// Without an open cursor, the driver's failure makes this return false, with its diagnostic kept.
bool OdbcStatement::CloseCursor() {
    if (!ok()) return false;
    return Check(SQLCloseCursor(hstmt_));
}

}  // namespace kvt
