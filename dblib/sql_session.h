#pragma once
// Session settings every catalogue connection needs before its first query.
//
// Values are pasted into SQL between single quotes with their quotes doubled
// (SqlQuote). That keeps a value one literal only when the server reads a
// backslash as a plain character; MariaDB and MySQL take it as an escape by
// default, so that a station code "\" would swallow its closing quote and the
// next value would become SQL. Such sessions are switched to the standard
// reading here. No <sql.h> is needed to use it.

#include <string>

namespace kvt {

//! Prepares the fresh connection hdbc (an ODBC connection handle, not owned):
//! on a MariaDB/MySQL server turns NO_BACKSLASH_ESCAPES on for the session;
//! other servers are left as they are. False when the server could not be
//! asked or refused the setting; *diagnostic (may be null) then says why, and
//! the connection must not be used for quoted values.
bool PrepareSqlSession(void* hdbc, std::string* diagnostic);

}  // namespace kvt
