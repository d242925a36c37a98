/*
 * Provides the database tests with back ends to connect to, throw-away SQLite catalogues,
 * temporary directories, data files and FILELIST rows. Back ends come from the shared test
 * fixture, renamed to this library's test names and looked up once per name. Each scratch
 * catalogue is a function-local static, prepared on its first call and kept for the life of the
 * process. ClearFileList and InsertFileRow build their SQL from the names in db.schema(), so they
 * follow whatever spelling the registry currently holds.
 */
#include "dblib_test_support.h"

#include "dblib/odbc_statement.h"
#include "dblib/sql_text.h"
#include "scratch_catalogue.h"
#include "test_backends.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace kvt::dbtest {

namespace fs = std::filesystem;
using kvt::test::BackendKind;
using kvt::test::FixtureValue;
using kvt::test::OdbcSession;
using kvt::test::ScratchCatalogue;

namespace {

// The catalogues of the shared fixture under this library's test names.
const std::pair<const char*, BackendKind> kKinds[] = {
    {"sqlite", BackendKind::SQLite},
    {"postgresql", BackendKind::PostgreSQL},
    {"mariadb", BackendKind::MariaDB},
    {"mariadb_mixed", BackendKind::MariaDBMixedCase},
};

// Copies only the connection fields of the shared back end, under the name this library's tests
// use.
Backend FromShared(const std::string& name, const kvt::test::Backend& b) {
    return Backend{name, b.dsn, b.user, b.password};
}

}  // namespace

// Failures are remembered too: a name with no fixture back end, or a name not in kKinds, is stored
// as an empty optional and returns null without asking the fixture again. The returned pointer
// stays valid because std::map does not move its nodes on insertion.
const Backend* FindBackend(const std::string& name) {
    static std::map<std::string, std::optional<Backend>> found;
    auto it = found.find(name);
    if (it == found.end()) {
        std::optional<Backend> b;
        for (const auto& [n, kind] : kKinds)
            if (name == n)
                if (const auto shared = kvt::test::FindBackend(kind)) b = FromShared(name, *shared);
        it = found.emplace(name, b).first;
    }
    return it->second ? &*it->second : nullptr;
}

const Backend& NoTendCatalogue() {
    static ScratchCatalogue catalogue;
    // Runs once, on the first call, and drops the TEND column before any test can receive the DSN.
    static const Backend b = [] {
        OdbcSession session = catalogue.backend().Connect();
        kvt::test::DropTendColumn(session);
        return FromShared("sqlite_notend", catalogue.backend());
    }();
    return b;
}

const Backend& NotADatabase() {
    static ScratchCatalogue catalogue;
    static const Backend b = [] {
        // The SQLite driver opens its file lazily: connecting works, reading
        // the catalogue then fails.
        std::ofstream(catalogue.file(), std::ios::binary | std::ios::trunc)
            << std::string(8192, 'x');
        return FromShared("sqlite_notdb", catalogue.backend());
    }();
    return b;
}

const Backend& CustomCatalogue() {
    static ScratchCatalogue catalogue;
    // Left empty on purpose: a test creates its own tables here, as the schema refresh fixture
    // does.
    static const Backend b = FromShared("sqlite_custom", catalogue.backend());
    return b;
}

namespace {

// Reads fixture values such as KVT_PG_STOP or KVT_MARIA_START. Any other name, mariadb_mixed
// included, gets an empty string, and so does a value that is not set.
std::string ServerCommand(const std::string& name, const char* what) {
    const std::string prefix = name == "postgresql" ? "KVT_PG_"
                               : name == "mariadb"  ? "KVT_MARIA_"
                                                    : "";
    if (prefix.empty()) return {};
    return FixtureValue(prefix + what).value_or("");
}

}  // namespace

std::string ServerStopCommand(const std::string& name) { return ServerCommand(name, "STOP"); }
std::string ServerStartCommand(const std::string& name) { return ServerCommand(name, "START"); }

// The parameters are set before Connect, which uses them to open the connection.
bool ConnectTo(CWaveDatabase& db, const Backend& b) {
    db.SetParameter("odbc", b.dsn);
    db.SetParameter("user", b.user);
    db.SetParameter("password", b.password);
    return db.Connect();
}

// A failure is reported through a non-fatal EXPECT and also returned, so a caller can ASSERT on it
// to stop the test.
bool Exec(void* hdbc, const std::string& sql) {
    OdbcStatement st(hdbc);
    const bool ok = st.ExecDirect(sql);
    EXPECT_TRUE(ok) << sql << ": " << st.diagnostic();
    return ok;
}

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
    std::string pattern = (fs::temp_directory_path() / "dblib-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void WriteDataFile(const fs::path& path, std::size_t headerSize,
                   const std::vector<unsigned char>& samples) {
    fs::create_directories(path.parent_path());
    std::string header = "[KVT5.x]\r\nData offset=" + std::to_string(headerSize) + "\r\n";
    // Pads with zero bytes up to headerSize. A headerSize shorter than the text cuts the text
    // instead.
    header.resize(headerSize, '\0');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size()));
}

std::vector<unsigned char> FloatBytes(const std::vector<float>& values) {
    std::vector<unsigned char> bytes;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Emits the low byte first whatever the host's byte order, by shifting by 0, 8, 16 and 24
        // bits.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    return bytes;
}

void ClearFileList(CWaveDatabase& db) {
    Exec(db.hdbc(), sql::Format("delete from %s", db.schema().fileList.name));
}

void InsertFileRow(CWaveDatabase& db, const FileRow& r) {
    const auto& f = db.schema().fileList;
    std::string columns = sql::Format("%s,%s,%s,%s,%s,%s,%s,%s,%s", f.STA, f.CH, f.LCODE, f.TBEGIN,
                                      f.TQTY, f.SPS, f.DATATYPE, f.FOFF, f.CPATH);
    // The values follow the column order above. An empty lcode and a set foffNull are written as
    // SQL NULL, and text values pass through SqlQuote.
    std::string values = sql::Format(
        "'%s','%s',%s,%.6f,%.6f,%.6f,%d,%s,'%s'", SqlQuote(r.sta).c_str(), SqlQuote(r.ch).c_str(),
        r.lcode.empty() ? "NULL" : ("'" + SqlQuote(r.lcode) + "'").c_str(), r.tBegin, r.tQty, r.sps,
        r.dataType, r.foffNull ? "NULL" : std::to_string(r.foff).c_str(),
        SqlQuote(r.cpath).c_str());
    if (r.withTend) {
        columns += sql::Format(",%s", f.TEND);
        // TEND is written as TBEGIN + TQTY, with the same six decimals as the other times.
        values += r.tendNull ? std::string(",NULL") : sql::Format(",%.6f", r.tBegin + r.tQty);
    }
    Exec(db.hdbc(),
         sql::Format("insert into %s(%s) values(%s)", f.name, columns.c_str(), values.c_str()));
}

}  // namespace kvt::dbtest
