// The catalogues of every back end: reachable, complete, and faithful to the
// column types the library relies on (exact doubles, 64-bit offsets, NULLs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "backend_test.h"
#include "catalogue_rows.h"
#include "test_backends.h"

namespace {

using kvt::test::BackendKind;
using kvt::test::FileRow;

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Empty subclass so the tests below form their own parameterised suite; session() and backend()
// come from BackendTest, and KVT_INSTANTIATE_BACKEND_TESTS at the end instantiates them.
class CatalogueSchema : public kvt::test::BackendTest {};

TEST_P(CatalogueSchema, HasTheFourteenTables) {
    std::vector<std::string> names;
    // Names are upper-cased and sorted because servers report them in their own case and order,
    // e.g. lower case on PostgreSQL.
    for (const auto& t : session().Tables()) names.push_back(Upper(t));
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "ARRIVAL",   "CALIBRATION", "CONTREG",           "EARTHQUAKE",
        "EVENTLIST", "FILELIST",    "GEOGRAPHIC_REGION", "ID_FREQ",
        "ID_SENS",   "LASTID",      "NETWORKS",          "ORIGIN",
        "SITE",      "SITECHAN"};
    EXPECT_EQ(expected, names);
    // TableName gives this server's spelling of FILELIST, which must have exactly 17 columns.
    EXPECT_EQ(17u, session().Columns(session().TableName("FILELIST")).size());
}

TEST_P(CatalogueSchema, StoresFileRowsExactly) {
    FileRow row;
    row.sta = "ABC";
    row.ch = "BHZ";
    row.tBegin = 1709618828.123456789;  // needs a double's full precision
    row.tQty = 3600;
    row.sps = 19.999;
    row.dataType = 5;
    // 6000000000 is above 2^32 = 4294967296, so a 32-bit FOFF column could not hold it.
    row.fOff = 6000000000;  // beyond 32 bits
    row.cPath = "ABC/06/05032024-060708-BHZ.ABC";
    row.ldDate = "2024-03-05 06:07:08";
    kvt::test::CatalogueFile(session(), row);
    const std::string table = session().TableName("FILELIST");
    const auto rows = session().Query("select DATATYPE,FOFF,LCODE,CPATH,LDDATE from " + table);
    ASSERT_EQ(1u, rows.size());
    const auto& r = rows[0];
    // Results come back as optional strings, so numbers are compared in their text form and a NULL
    // as nullopt.
    EXPECT_EQ("5", r[0]);
    EXPECT_EQ("6000000000", r[1]);
    EXPECT_EQ(std::nullopt, r[2]) << "no location code is NULL";
    EXPECT_EQ(row.cPath, r[3]);
    // rfind at position 0 tests for a prefix, so a timestamp with anything appended after the
    // seconds still passes.
    EXPECT_EQ(0u, r[4]->rfind("2024-03-05 06:07:08", 0)) << *r[4];
    // Compared by the server: the SQLite driver hands doubles to the client with
    // 15 significant digits only, though the file keeps them exactly.
    using kvt::test::SqlNumber;
    // TEND is expected to equal the start plus tQty, here 1709618828.123456789 + 3600, compared by
    // the server in full precision.
    EXPECT_EQ(1, session().QueryCount("select count(*) from " + table + " where TBEGIN=" +
                                      SqlNumber(row.tBegin) + " and SPS=" + SqlNumber(row.sps) +
                                      " and TEND=" + SqlNumber(row.tBegin + row.tQty)));
    // The 1e-5 tolerance allows for the 15 significant digits a client may receive.
    EXPECT_NEAR(row.tBegin, *session().QueryDouble("select TBEGIN from " + table), 1e-5);
}

TEST_P(CatalogueSchema, ResetEmptiesTheTablesAndRestoresTend) {
    kvt::test::DescribeChannel(session(), "ABC", "BHZ", "00", 20.0);
    kvt::test::AddEvent(session(), "ABC", 5.0);
    // The rows added above plus the dropped column make ResetCatalogue both restore the schema and
    // leave the tables empty.
    kvt::test::DropTendColumn(session());
    EXPECT_FALSE(session().HasColumn("FILELIST", "TEND"));
    kvt::test::ResetCatalogue(backend(), session());
    EXPECT_TRUE(session().HasColumn("FILELIST", "TEND"));
    EXPECT_EQ(0, session().QueryCount("select count(*) from " + session().TableName("SITECHAN")));
    EXPECT_EQ(0, session().QueryCount("select count(*) from " + session().TableName("EVENTLIST")));
}

KVT_INSTANTIATE_BACKEND_TESTS(CatalogueSchema);

TEST(TestDatabases, ServersRunWhenRequested) {
    if (!kvt::test::FixtureRequested()) GTEST_SKIP() << "not run through CTest";
    const auto backends = kvt::test::AvailableBackends(true);
    // With the mixed-case catalogue included, a running fixture gives four: SQLite, PostgreSQL,
    // MariaDB and the mixed-case MariaDB, SQLite first.
    ASSERT_EQ(4u, backends.size());
    EXPECT_EQ(BackendKind::SQLite, backends[0].kind);
    for (const auto& b : backends) {
        SCOPED_TRACE(b.dsn);
        auto session = b.Connect();
        // The row guarantees the reset has something to delete, whatever earlier tests left.
        kvt::test::AddEvent(session, "ABC", 1.0);  // other tests leave rows behind too
        kvt::test::ResetCatalogue(b, session);
        EXPECT_EQ(0, session.QueryCount("select count(*) from " + session.TableName("EVENTLIST")));
    }
}

TEST(TestDatabases, ListsEachDataSourceOnce) {
    if (!kvt::test::FixtureRequested()) GTEST_SKIP() << "not run through CTest";
    const auto names = kvt::test::DataSourceNames();
    for (const char* dsn :
         {"kvt_sqlite", "kvt_pg", "kvt_maria", "kvt_maria_mixed", "kvt_scratch0"}) {
        SCOPED_TRACE(dsn);
        EXPECT_EQ(1, std::count(names.begin(), names.end(), dsn));
    }
}

TEST(TestDatabases, MixedCaseCatalogueKeepsItsSpelling) {
    const auto backend = kvt::test::FindBackend(BackendKind::MariaDBMixedCase);
    // FindBackend returns nullopt here only when there is no fixture at all; with a broken fixture
    // it throws instead.
    if (!backend) GTEST_SKIP() << "not run through CTest";
    auto session = backend->Connect();
    kvt::test::ResetCatalogue(*backend, session);
    EXPECT_EQ("FileList", session.TableName("FILELIST"));
    EXPECT_EQ("SiteChan", session.TableName("SITECHAN"));
    const auto columns = session.Columns("FileList");
    EXPECT_NE(columns.end(), std::find(columns.begin(), columns.end(), "tBegin"));
    // The upper-case spelling fails because this server keeps table names case-sensitive.
    EXPECT_FALSE(session.TryExec("select count(*) from FILELIST")) << "names are case-sensitive";
    FileRow row;
    row.sta = "ABC";
    row.ch = "BHZ";
    row.lcode = "00";
    kvt::test::CatalogueFile(session, row);
    EXPECT_EQ("00", session.QueryText("select LCode from FileList"));
}

// Tests of a lost connection stop a server and start it again.
TEST(TestDatabases, ServersCanBeStoppedAndStartedAgain) {
    struct Case {
        BackendKind kind;
        const char* stop;
        const char* start;
    };
    // GTEST_SKIP returns from the whole test, so without PostgreSQL the MariaDB case is not tried
    // either.
    for (const Case& c : {Case{BackendKind::PostgreSQL, "KVT_PG_STOP", "KVT_PG_START"},
                          Case{BackendKind::MariaDB, "KVT_MARIA_STOP", "KVT_MARIA_START"}}) {
        SCOPED_TRACE(kvt::test::BackendKindName(c.kind));
        const auto backend = kvt::test::FindBackend(c.kind);
        if (!backend) GTEST_SKIP() << "not run through CTest";
        auto session = backend->Connect();
        ASSERT_TRUE(session.TryExec("select 1"));
        // The stop and start commands come from the fixture's env file and run through the shell;
        // std::system returns 0 when the command exited with status 0.
        ASSERT_EQ(0, std::system(kvt::test::FixtureValue(c.stop)->c_str()));
        // The open session must fail once the server is stopped, and a new connection must throw
        // OdbcError until the start command has run.
        EXPECT_FALSE(session.TryExec("select 1")) << "the connection is gone";
        EXPECT_THROW(backend->Connect(), kvt::test::OdbcError);
        ASSERT_EQ(0, std::system(kvt::test::FixtureValue(c.start)->c_str()));
        auto again = backend->Connect();
        EXPECT_TRUE(again.TryExec("select 1"));
    }
}

}  // namespace

// A server port inside the kernel's ephemeral range can be taken by any client's outgoing
// connection between the choice and the bind; the fixture picks ports below it.
TEST(TestServers, PortsLieBelowTheEphemeralRange) {
    if (!kvt::test::FixtureRequested()) GTEST_SKIP() << "no test servers";
    // 32768 is used when the file cannot be read; the file holds the low and high ends of the
    // range, and only the low end is read.
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range) range >> low;
    // Ports below 1024 need privileges, so each port must lie in [1024, low).
    for (const char* key : {"KVT_PG_PORT", "KVT_MARIA_PORT"}) {
        SCOPED_TRACE(key);
        const auto port = kvt::test::FixtureValue(key);
        ASSERT_TRUE(port.has_value());
        EXPECT_GE(std::stoi(*port), 1024);
        EXPECT_LT(std::stoi(*port), low);
    }
}
