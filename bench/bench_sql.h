#pragma once
// What the benchmark programs share to build their throw-away catalogues.

#include <filesystem>
#include <map>
#include <string>

namespace kvt::bench {

//! Path of the SQLite ODBC driver library in the usual places; empty when
//! it is not installed.
std::string FindSqliteDriver();

//! Runs one statement on the connection hdbc. On failure prints the driver's
//! message and the start of the text to stderr, prefixed with program, and
//! returns false.
bool ExecSql(void* hdbc, const std::string& sql, const char* program);

//! Runs a schema script (statements end with ';' at a line end, lines
//! starting with "--" are comments). False, with a message, when the file
//! cannot be read or a statement fails.
bool RunSqlScript(void* hdbc, const std::string& path, const char* program);

//! KEY=VALUE lines of a file (value = rest of the line), e.g. the env file of
//! scripts/testdb; empty when the file cannot be read.
std::map<std::string, std::string> ReadEnvFile(const std::filesystem::path& file);

//! The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& file);

}  // namespace kvt::bench
