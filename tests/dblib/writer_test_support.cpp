/*
 * Fixture support for the writer tests. WriterTest::SetUp connects the library object db to the
 * backend under test, with a fresh temporary data directory and a fixed free-space answer, and
 * TearDown disconnects and deletes that directory. Write wraps WriteSamples for station TST,
 * channel BHZ. Rows, AllRows, Files and FileBytes read back what was written, from the FILELIST
 * table and from disk. RefusingTrigger installs, in each backend's own SQL dialect, a trigger that
 * aborts a chosen event on FILELIST, optionally for one CPATH only, and removes it again when
 * destroyed.
 */
#include "writer_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kvt::test {

namespace fs = std::filesystem;

namespace {

// Free-space callback handed to db: it reports 20 << 20 = 20971520 bytes (20 MiB) free for any
// path, so the result never depends on the host's disk.
bool TwentyMiBFree(const std::string&, std::uint64_t& freeBytes) {
    freeBytes = 20u << 20;
    return true;
}

}  // namespace

// Ramp(3) gives 0.25, 1.25, 2.25, and Ramp(77, 100000) starts at 100000.25; each value is offset +
// i + 0.25, which float holds exactly at these sizes, so values can be compared for equality.
std::vector<float> Ramp(int n, float offset) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = offset + static_cast<float>(i) + 0.25f;
    return v;
}

void WriterTest::SetUp() {
    BackendTest::SetUp();
    // A skipped backend returns before the time zone, directory or connection are touched, so
    // dataDir_ stays empty and TearDown removes nothing.
    if (IsSkipped()) return;
    // File names and headers carry local time; pin it.
    setenv("TZ", "UTC", 1);
    tzset();
    // mkdtemp rewrites the XXXXXX in place and creates the directory, so the pattern must be a
    // writable array. A null result means it failed, and the ASSERT ends SetUp there.
    char pattern[] = "/tmp/kvt_writer_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dataDir_ = pattern;
    // SetParameter answers 0 on success. The "data" parameter is the root that relative CPATH
    // names lie under, which is the directory Files and FileBytes read.
    ASSERT_EQ(0, db.SetParameter("odbc", backend().dsn));
    ASSERT_EQ(0, db.SetParameter("user", backend().user));
    ASSERT_EQ(0, db.SetParameter("password", backend().password));
    ASSERT_EQ(0, db.SetParameter("data", dataDir_.string()));
    ASSERT_TRUE(db.Connect()) << db.lastDiagnostic();
    db.setWriteMode(0);
    // 1 << 40 bytes is 1 TiB, so the size limit is far above anything these tests write.
    db.setMaxFileSize(std::int64_t{1} << 40);
    db.setFreeSpaceFunction(&TwentyMiBFree);
}

void WriterTest::TearDown() {
    db.Disconnect();
    // The error_code overload keeps a failing removal from throwing out of TearDown.
    if (!dataDir_.empty()) {
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
    }
    BackendTest::TearDown();
}

int WriterTest::Write(const std::vector<float>& samples, double t, double rate,
                      const std::string& path) {
    // The end time follows from the count: 77 samples at 20 samples/s starting at t end at t +
    // 3.85.
    const double end = t + static_cast<double>(samples.size()) / rate;
    return db.WriteSamples(samples.data(), static_cast<std::int32_t>(samples.size()), "TST", "BHZ",
                           "", path, t, end, "rec", rate, 1, 1);
}

// Each row is rendered as "CPATH TBEGIN TQTY FOFF", with TBEGIN to 4 decimals and TQTY to 2, for
// example "x 1.2345 50.05 512", ordered by TBEGIN and then FOFF. NULL text columns print as NULL,
// and NULL numbers become nan through stod.
std::vector<std::string> WriterTest::Rows() {
    std::vector<std::string> out;
    for (const Row& r :
         session().Query("select CPATH,TBEGIN,TQTY,FOFF from " + session().TableName("FILELIST") +
                         " order by TBEGIN,FOFF")) {
        char text[128];
        std::snprintf(text, sizeof text, " %.4f %.2f ", std::stod(r[1].value_or("nan")),
                      std::stod(r[2].value_or("nan")));
        out.push_back(r[0].value_or("NULL") + text + r[3].value_or("NULL"));
    }
    return out;
}

// Every column of every FILELIST row, ordered by NINDEX.
std::vector<Row> WriterTest::AllRows() {
    return session().Query("select * from " + session().TableName("FILELIST") + " order by NINDEX");
}

// Only regular files are listed, with paths relative to dataDir_ and forward slashes. They are
// sorted so that comparisons do not depend on the directory iteration order.
std::vector<std::string> WriterTest::Files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dataDir_))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dataDir_).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string WriterTest::FileBytes(const std::string& relative) const {
    std::ifstream in(dataDir_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

RefusingTrigger::RefusingTrigger(OdbcSession& session, BackendKind kind, const std::string& event,
                                 const std::string& cpath)
    : session_(session), kind_(kind) {
    // The trigger has the fixed name kvt_refuse, so any trigger left behind by an earlier instance
    // is dropped before a new one is created.
    Drop();
    const std::string row = event == "INSERT" ? "NEW" : "OLD";
    // An INSERT trigger tests the new row's CPATH and any other event tests the old row's. An
    // empty cpath gives 1=1, which refuses every row.
    const std::string when = cpath.empty() ? "1=1" : row + ".CPATH='" + Quote(cpath) + "'";
    const std::string table = session_.TableName("FILELIST");
    switch (kind_) {
        case BackendKind::SQLite:
            session_.Exec("CREATE TRIGGER kvt_refuse BEFORE " + event + " ON " + table + " WHEN " +
                          when + " BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END");
            break;
        case BackendKind::PostgreSQL:
            // PostgreSQL needs a trigger function. It raises when the condition holds; otherwise
            // it returns OLD for DELETE and NEW for the other operations, so the statement goes
            // ahead.
            session_.Exec(
                "CREATE FUNCTION kvt_refuse() RETURNS trigger AS $$ BEGIN IF " + when +
                " THEN RAISE EXCEPTION 'refused by test trigger'; END IF; IF TG_OP = 'DELETE' "
                "THEN RETURN OLD; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            session_.Exec("CREATE TRIGGER kvt_refuse BEFORE " + event + " ON " + table +
                          " FOR EACH ROW EXECUTE FUNCTION kvt_refuse()");
            break;
        // Every other kind, which includes both MariaDB variants, uses MySQL syntax with SIGNAL
        // SQLSTATE '45000'.
        default:
            session_.Exec(
                "CREATE TRIGGER kvt_refuse BEFORE " + event + " ON " + table +
                " FOR EACH ROW BEGIN IF " + when +
                " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test trigger'; "
                "END IF; END");
            break;
    }
}

RefusingTrigger::~RefusingTrigger() noexcept { Drop(); }

// TryExec, IF EXISTS and the catch-all together keep Drop from throwing, as the noexcept
// destructor requires. On PostgreSQL the trigger is dropped before the function it depends on.
void RefusingTrigger::Drop() noexcept {
    try {
        if (kind_ == BackendKind::PostgreSQL) {
            session_.TryExec("DROP TRIGGER IF EXISTS kvt_refuse ON " +
                             session_.TableName("FILELIST"));
            session_.TryExec("DROP FUNCTION IF EXISTS kvt_refuse()");
        } else {
            session_.TryExec("DROP TRIGGER IF EXISTS kvt_refuse");
        }
    } catch (...) {
    }
}

}  // namespace kvt::test
