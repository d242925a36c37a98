/*
 * Builds a private ODBC configuration in a mkdtemp directory and points ODBCSYSINI and ODBCINI at
 * the files in it. Instance() keeps the sandbox in a function-local static, so it is built on the
 * first call and torn down at process exit. Teardown restores the former environment and deletes
 * the directory. Tests call Instance() before any ODBC use so that the driver manager finds these
 * files. AddSqliteDsn then appends data source sections, and Execute runs SQL through the driver
 * manager under those names.
 */
#include "odbc_sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "dblib/odbc_statement.h"
#include "editor/editor_connection.h"

namespace kvt::editor::test {

// Returns early when an application already exists, so repeated calls from fixtures create one
// QApplication per process and set its name only once.
void EnsureApplication() {
    if (QApplication::instance()) return;
    // argc and argv are static because QApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "editor_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: destroying it among the exit handlers would run after Qt's own statics
    // (input devices) are gone.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QApplication::setApplicationName(QStringLiteral("inikvtview"));
}

OdbcSandbox& OdbcSandbox::Instance() {
    static OdbcSandbox sandbox;
    return sandbox;
}

std::string OdbcSandbox::UniqueName(const std::string& prefix) {
    // Process-wide counter: successive calls with "ADM" give "ADM1", "ADM2" and so on, and the
    // count is shared across all prefixes.
    static int counter = 0;
    return prefix + std::to_string(++counter);
}

OdbcSandbox::OdbcSandbox() {
    // mkdtemp replaces the trailing XXXXXX in place, which needs the writable buffer that data()
    // gives.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvt_odbc_XXXXXX").string();
    // A failure is recorded without stopping the test, and dir_ then keeps the unreplaced
    // template.
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = tmpl;
    // The former values are saved so that the destructor can restore them, or unset the variables
    // when they were absent.
    if (const char* v = ::getenv("ODBCSYSINI")) {
        hadSysIni_ = true;
        oldSysIni_ = v;
    }
    if (const char* v = ::getenv("ODBCINI")) {
        hadIni_ = true;
        oldIni_ = v;
    }
    // Defines the driver name "SQLite3" that every data source in the tests refers to.
    std::ofstream(dir_ + "/odbcinst.ini") << "[SQLite3]\nDescription=SQLite3 ODBC Driver\n"
                                             "Driver=libsqlite3odbc.so\nUsageCount=1\n";
    // Both data source files are created empty, so they exist before the first lookup or append.
    std::ofstream(dir_ + "/odbc.ini") << "";
    std::ofstream(dir_ + "/user.odbc.ini") << "";
    ::setenv("ODBCSYSINI", dir_.c_str(), 1);
    ::setenv("ODBCINI", (dir_ + "/user.odbc.ini").c_str(), 1);
}

OdbcSandbox::~OdbcSandbox() {
    if (hadSysIni_)
        ::setenv("ODBCSYSINI", oldSysIni_.c_str(), 1);
    else
        ::unsetenv("ODBCSYSINI");
    if (hadIni_)
        ::setenv("ODBCINI", oldIni_.c_str(), 1);
    else
        ::unsetenv("ODBCINI");
    // The error_code overload keeps a failed removal from throwing out of a destructor that runs
    // during static teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Appends rather than rewrites, so earlier sources stay. For example, name "DLG3" adds "[DLG3]",
// "Driver=SQLite3" and "Database=<dbFile>"; system picks odbc.ini over user.odbc.ini.
void OdbcSandbox::AddSqliteDsn(const std::string& name, const std::string& dbFile, bool system) {
    std::ofstream(dir_ + (system ? "/odbc.ini" : "/user.odbc.ini"), std::ios::app)
        << "[" << name << "]\nDriver=SQLite3\nDatabase=" << dbFile << "\n";
}

void OdbcSandbox::Execute(const std::string& dsn, const std::vector<std::string>& statements) {
    EditorConnection c;
    const ConnectOutcome out = c.Connect(dsn, "", "");
    // Inside a void helper, a failed ASSERT returns from Execute only, and the failure is still
    // recorded on the current test.
    ASSERT_TRUE(out.ok) << out.diagnostic;
    for (const std::string& sql : statements) {
        // Each statement gets a fresh statement handle on the one connection, and that connection
        // closes when c goes out of scope.
        OdbcStatement st(c.hdbc());
        ASSERT_TRUE(st.ExecDirect(sql)) << sql << ": " << st.diagnostic();
    }
}

}  // namespace kvt::editor::test
