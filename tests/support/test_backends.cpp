/*
 * Sets up the ODBC configuration each test process uses and hands out Backend descriptions of the
 * catalogues a test can reach. PrepareOdbcEnvironment writes odbcinst.ini and odbc.ini into a
 * fresh private directory and always appends the spare scratch data sources. The drivers and data
 * sources come from the fixture's directory when its env file names one, and otherwise the local
 * SQLite driver is used. FindBackend calls it first, so the variables are set before any
 * connection, and fills each Backend from the fixture's env file, which is parsed once into a
 * process-wide map. ResetCatalogue and DropTendColumn work through an OdbcSession and fall back to
 * the catalogue script when the schema is incomplete.
 */
#include "test_backends.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "scratch_catalogue.h"

#include <odbcinst.h>

#ifndef KVT_SQL_DIR
#error "KVT_SQL_DIR must name the folder of the catalogue scripts"
#endif

namespace fs = std::filesystem;

namespace kvt::test {
namespace {

// The fourteen catalogue tables, in the order of the schema registry.
constexpr std::array<const char*, 14> kTables = {"FILELIST",    "SITECHAN",   "SITE",
                                                 "ORIGIN",      "NETWORKS",   "LASTID",
                                                 "ID_SENS",     "ID_FREQ",    "GEOGRAPHIC_REGION",
                                                 "EVENTLIST",   "EARTHQUAKE", "CONTREG",
                                                 "CALIBRATION", "ARRIVAL"};

// The folder comes from the KVT_SQL_DIR macro fixed at build time; the #error above stops a build
// that does not define it.
std::string SqlDir() { return KVT_SQL_DIR; }

// First existing file among the usual places of an ODBC driver library.
std::string FindDriver(const std::string& file) {
    // Searched in this order, so on a machine with several copies the first listed directory wins;
    // an empty result means no directory holds the file.
    const char* const dirs[] = {"/usr/lib/x86_64-linux-gnu/odbc",
                                "/usr/lib/aarch64-linux-gnu/odbc",
                                "/usr/lib/i386-linux-gnu/odbc",
                                "/usr/lib/odbc",
                                "/usr/lib64/odbc",
                                "/usr/lib64",
                                "/usr/local/lib/odbc",
                                "/usr/local/lib"};
    for (const char* dir : dirs) {
        const fs::path candidate = fs::path(dir) / file;
        // The error_code overload keeps a missing or unreadable directory from throwing; such a
        // directory simply counts as not holding the file.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

void WriteTextFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so the state check also catches a write that failed on
    // flush, as well as a file that never opened.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Parsed fixture env file, loaded once.
const std::map<std::string, std::string>* FixtureEnv() {
    // Initialised once, on the first call, as a thread-safe static; a null result stays null for
    // the whole process, so an env file that appears later is not seen.
    static const std::unique_ptr<std::map<std::string, std::string>> env = [] {
        std::unique_ptr<std::map<std::string, std::string>> values;
        const char* dir = std::getenv("KVT_TESTDB_DIR");
        // Unset or empty KVT_TESTDB_DIR and an unreadable env file both give null, which callers
        // read as "no fixture"; an existing but empty file gives an empty map instead.
        if (dir == nullptr || *dir == '\0') return values;
        const fs::path file = fs::path(dir) / "env";
        std::ifstream in(file);
        if (!in) return values;
        values = std::make_unique<std::map<std::string, std::string>>();
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first '=', so "A=b=c" stores key "A" with value "b=c"; lines without
            // '=' or with an empty key are skipped, and a repeated key keeps its last value.
            const auto eq = line.find('=');
            if (eq == std::string::npos || eq == 0) continue;
            (*values)[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }();
    return env.get();
}

// Removes its directory tree when destroyed; as a function static that happens at normal process
// exit, and an empty path means nothing was created.
struct PrivateDir {
    std::string path;
    ~PrivateDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

}  // namespace

const char* BackendKindName(BackendKind kind) {
    switch (kind) {
        case BackendKind::SQLite:
            return "SQLite";
        case BackendKind::PostgreSQL:
            return "PostgreSQL";
        case BackendKind::MariaDB:
            return "MariaDB";
        case BackendKind::MariaDBMixedCase:
            return "MariaDBMixedCase";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown";
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks only at the environment variable, not at the env file, so it can be true while
// FixtureEnv() is null; FindBackend uses that difference to detect a fixture that failed.
bool FixtureRequested() {
    const char* dir = std::getenv("KVT_TESTDB_DIR");
    return dir != nullptr && *dir != '\0';
}

std::optional<std::string> FixtureValue(const std::string& key) {
    const auto* env = FixtureEnv();
    if (env == nullptr) return std::nullopt;
    const auto it = env->find(key);
    if (it == env->end()) return std::nullopt;
    return it->second;
}

const std::string& PrepareOdbcEnvironment() {
    // The mutex makes concurrent first calls create one directory; later calls return the same
    // string object, so callers may keep the reference.
    static std::mutex mutex;
    static PrivateDir dir;  // removed when the process ends normally
    std::lock_guard<std::mutex> lock(mutex);
    if (!dir.path.empty()) return dir.path;

    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string passed through data().
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvt-odbc-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a private ODBC directory from " + pattern);
    const fs::path root = pattern;

    // Drivers: the fixture's list when it runs (servers' drivers included),
    // otherwise the SQLite driver found on this machine.
    std::string odbcinst;
    std::string odbc;
    // Reads the KVT_TESTDB_DIR key of the env file, not the environment variable; without a
    // fixture env this is nullopt and the local driver is used.
    if (const auto fixtureDir = FixtureValue("KVT_TESTDB_DIR")) {
        odbcinst = ReadTextFile(*fixtureDir + "/odbcinst.ini");
        // The added newline keeps the fixture's last section apart from the first scratch section
        // appended below.
        odbc = ReadTextFile(*fixtureDir + "/odbc.ini") + "\n";
    } else {
        const std::string sqlite = FindDriver("libsqlite3odbc.so");
        if (sqlite.empty())
            throw std::runtime_error(
                "SQLite ODBC driver libsqlite3odbc.so not found (package libsqliteodbc)");
        // DontDLClose: the driver stays loaded until exit, so leak reports name it.
        odbcinst = "[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=" + sqlite +
                   "\nSetup=" + sqlite + "\nThreading=2\nDontDLClose=1\n";
    }
    // Spare data sources for throw-away catalogues, written now because the
    // driver manager may keep answers about names it looked up before.
    for (int slot = 0; slot < ScratchCatalogue::kSlots; ++slot) {
        // Each slot gets its own directory, so slot n's catalogue.sqlite never shares a file with
        // another slot.
        const fs::path slotDir = root / ("scratch" + std::to_string(slot));
        fs::create_directories(slotDir);
        odbc += "[" + ScratchCatalogue::SlotDsn(slot) +
                "]\nDescription=Throw-away test catalogue\n"
                "Driver=SQLite3\nDatabase=" +
                (slotDir / "catalogue.sqlite").string() +
                "\nTimeout=10000\nSyncPragma=OFF\nJournalMode=MEMORY\nStepAPI=1\n\n";
    }
    WriteTextFile(root / "odbcinst.ini", odbcinst);
    WriteTextFile(root / "odbc.ini", odbc);
    // Overwrite flag 1: any ODBCSYSINI or ODBCINI the process inherited is replaced.
    setenv("ODBCSYSINI", root.c_str(), 1);
    setenv("ODBCINI", (root / "odbc.ini").c_str(), 1);
    // The driver manager loads the installer library for every connection and
    // unloads it afterwards; leaks in it then show as an unknown module that no
    // suppression can name. Using the library here keeps it loaded.
    UWORD mode = 0;
    SQLGetConfigMode(&mode);
    // The path is stored only after every step succeeded; if a step threw, it stays empty and the
    // next call starts over with a new directory.
    dir.path = root.string();
    return dir.path;
}

std::optional<Backend> FindBackend(BackendKind kind) {
    // Must come before any connection because the driver manager reads the configuration variables
    // once per process.
    PrepareOdbcEnvironment();
    if (FixtureRequested() && FixtureEnv() == nullptr)
        throw std::runtime_error(std::string("KVT_TESTDB_DIR is set but ") +
                                 std::getenv("KVT_TESTDB_DIR") +
                                 "/env is missing: the test databases did not start "
                                 "(see the test kvt_databases_start)");
    Backend backend;
    backend.kind = kind;
    // A missing key becomes an empty string, which the check at the end of the function turns into
    // nullopt.
    auto value = [](const char* key) { return FixtureValue(key).value_or(""); };
    switch (kind) {
        case BackendKind::SQLite:
            backend.sqlScript = SqlDir() + "/sqlite.sql";
            if (FixtureEnv() == nullptr) {
                // One throw-away catalogue serves the whole process.
                static std::unique_ptr<ScratchCatalogue> scratch;
                static std::mutex mutex;
                std::lock_guard<std::mutex> lock(mutex);
                // Created lazily under the lock and kept until exit, so it holds one of the kSlots
                // slots for the rest of the process; every caller gets a copy of the same Backend.
                if (!scratch) scratch = std::make_unique<ScratchCatalogue>();
                return scratch->backend();
            }
            backend.dsn = value("KVT_SQLITE_DSN");
            backend.dataDir = value("KVT_SQLITE_DATA");
            break;
        case BackendKind::PostgreSQL:
            // The server kinds exist only through the fixture, so without its env file they are
            // unavailable rather than an error.
            if (FixtureEnv() == nullptr) return std::nullopt;
            backend.dsn = value("KVT_PG_DSN");
            backend.user = value("KVT_PG_USER");
            backend.password = value("KVT_PG_PASSWORD");
            backend.dataDir = value("KVT_PG_DATA");
            backend.sqlScript = SqlDir() + "/postgresql.sql";
            break;
        case BackendKind::MariaDB:
            if (FixtureEnv() == nullptr) return std::nullopt;
            backend.dsn = value("KVT_MARIA_DSN");
            backend.user = value("KVT_MARIA_USER");
            backend.password = value("KVT_MARIA_PASSWORD");
            backend.dataDir = value("KVT_MARIA_DATA");
            backend.sqlScript = SqlDir() + "/mariadb.sql";
            break;
        case BackendKind::MariaDBMixedCase:
            if (FixtureEnv() == nullptr) return std::nullopt;
            backend.dsn = value("KVT_MARIA_MIXED_DSN");
            backend.user = value("KVT_MARIA_MIXED_USER");
            backend.password = value("KVT_MARIA_MIXED_PASSWORD");
            backend.dataDir = value("KVT_MARIA_MIXED_DATA");
            backend.sqlScript = SqlDir() + "/mariadb-mixedcase.sql";
            break;
    }
    // A fixture env that lacks this kind's DSN key makes the kind unavailable.
    if (backend.dsn.empty()) return std::nullopt;
    std::error_code ec;
    // Creation errors are ignored, an empty dataDir included; making the directory here gives the
    // fixture's paths the existing directory the Backend field describes.
    fs::create_directories(backend.dataDir, ec);
    return backend;
}

std::vector<Backend> AvailableBackends(bool includeMixedCase) {
    std::vector<Backend> backends;
    // kAllBackendKinds lists SQLite first, so the result starts with SQLite; exceptions thrown by
    // FindBackend propagate to the caller.
    for (BackendKind kind : kAllBackendKinds) {
        if (auto backend = FindBackend(kind)) backends.push_back(*backend);
    }
    if (includeMixedCase) {
        // Appended after the standard kinds, so it is last when present.
        if (auto backend = FindBackend(BackendKind::MariaDBMixedCase)) backends.push_back(*backend);
    }
    return backends;
}

void RecreateCatalogue(const Backend& backend, OdbcSession& session) {
    session.ExecScript(ReadTextFile(backend.sqlScript));
}

void ResetCatalogue(const Backend& backend, OdbcSession& session) {
    // Fetched once and compared by exact string against each expected name as TableName spells it
    // on this server.
    const auto tables = session.Tables();
    // A missing TEND column alone is enough to force the recreate.
    bool complete = session.HasColumn("FILELIST", "TEND");
    std::vector<std::string> names;
    for (const char* table : kTables) {
        const std::string name = session.TableName(table);
        bool found = false;
        // The loop goes on after a miss, so names stays complete, though it is only used when
        // nothing is missing.
        for (const auto& t : tables) found = found || t == name;
        complete = complete && found;
        names.push_back(name);
    }
    if (!complete) {
        // Running the script rebuilds the schema, which also leaves every table empty, so no
        // deletes follow.
        RecreateCatalogue(backend, session);
        return;
    }
    // Deletes run in kTables order, one statement per table.
    for (const auto& name : names) session.Exec("delete from " + name);
}

void ResetCatalogue(const Backend& backend) {
    OdbcSession session = backend.Connect();
    ResetCatalogue(backend, session);
}

void DropTendColumn(OdbcSession& session) {
    // SQLite refuses to drop a column that an index names (the servers drop
    // such indexes with the column): the script's index on TEND goes first.
    std::string dbms = session.DbmsName();
    // Lowercased with an unsigned-char cast so tolower never sees a negative value; the match then
    // finds "sqlite" whatever case the driver reports.
    for (char& c : dbms) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (dbms.find("sqlite") != std::string::npos)
        session.Exec("drop index if exists FILELIST_CHANNEL_TEND");
    session.Exec("alter table " + session.TableName("FILELIST") + " drop column TEND");
}

}  // namespace kvt::test
