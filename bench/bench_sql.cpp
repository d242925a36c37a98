/*
 * Helpers the benchmark programs share: locating the SQLite ODBC driver, running single statements
 * and schema scripts on an ODBC connection with errors reported on stderr, and reading key-value
 * and plain text files.
 */
#include "bench_sql.h"

#include "dblib/odbc_statement.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvt::bench {

std::string FindSqliteDriver() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                            "/usr/lib/odbc", "/usr/lib64", "/usr/lib"}) {
        const std::filesystem::path p = std::filesystem::path(dir) / "libsqlite3odbc.so";
        if (std::filesystem::exists(p)) return p.string();
    }
    return {};
}

bool ExecSql(void* hdbc, const std::string& sql, const char* program) {
    OdbcStatement st(hdbc);
    if (st.ExecDirect(sql)) return true;
    // %.200s echoes at most 200 characters of the statement.
    std::fprintf(stderr, "%s: %s\n  in: %.200s\n", program, st.diagnostic().c_str(), sql.c_str());
    return false;
}

bool RunSqlScript(void* hdbc, const std::string& path, const char* program) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path.c_str());
        return false;
    }
    std::string line, statement;
    while (std::getline(in, line)) {
        // Only lines starting with "--" are skipped; a "--" after code stays in the statement.
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        const auto end = line.find_last_not_of(" \t\r");
        // A statement ends only where a line's last non-blank character is ';', so several lines
        // are sent as one; text after the last ';' is never run.
        if (end != std::string::npos && line[end] == ';') {
            if (!ExecSql(hdbc, statement, program)) return false;
            statement.clear();
        }
    }
    return true;
}

std::map<std::string, std::string> ReadEnvFile(const std::filesystem::path& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        // Split at the first '=', so a value may contain '='; a repeated key keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace kvt::bench
