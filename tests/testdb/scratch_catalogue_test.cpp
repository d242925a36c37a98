/*
 * Exercises ScratchCatalogue, the private ODBC setup and the OdbcSession and row helpers against
 * real throw-away SQLite catalogues: each test creates its own catalogue, connects through its DSN
 * and checks the outcome with count or text queries.
 */
#include "scratch_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue_rows.h"
#include "test_backends.h"

namespace {

using kvt::test::ScratchCatalogue;

TEST(ScratchCatalogue, SetsUpThePrivateOdbcFilesBeforeTheFirstConnection) {
    const std::string& dir = kvt::test::PrepareOdbcEnvironment();
    EXPECT_EQ(dir, std::getenv("ODBCSYSINI"));
    EXPECT_EQ(dir + "/odbc.ini", std::getenv("ODBCINI"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/odbcinst.ini"));
    // Comparing addresses shows the second call returns the same stored string, not a new
    // directory.
    EXPECT_EQ(&dir, &kvt::test::PrepareOdbcEnvironment()) << "prepared once per process";
}

TEST(ScratchCatalogue, CreatesAllTablesInItsOwnFile) {
    ScratchCatalogue catalogue;
    EXPECT_TRUE(std::filesystem::exists(catalogue.file()));
    EXPECT_TRUE(std::filesystem::is_directory(catalogue.backend().dataDir));
    auto session = catalogue.backend().Connect();
    EXPECT_EQ(14u, session.Tables().size());
    EXPECT_TRUE(session.HasColumn("FILELIST", "TEND"));
    kvt::test::OdbcSession moved(std::move(session));  // the connection goes along
    // After the move the old session's handle is null; the connection now belongs to moved alone.
    EXPECT_EQ(nullptr, session.handle());
    EXPECT_EQ("SQLite", moved.DbmsName());
}

TEST(ScratchCatalogue, KeepsSimultaneousCataloguesApartAndRemovesThemAfterUse) {
    std::string firstFile;
    {
        ScratchCatalogue first;
        ScratchCatalogue second;
        firstFile = first.file();
        EXPECT_NE(first.backend().dsn, second.backend().dsn);
        EXPECT_NE(first.file(), second.file());
        auto a = first.backend().Connect();
        // The event goes only into the first catalogue; the second must still count zero rows,
        // showing the two DSNs open different files.
        kvt::test::AddEvent(a, "ABC", 100.0);
        auto b = second.backend().Connect();
        EXPECT_EQ(1, a.QueryCount("select count(*) from EVENTLIST"));
        EXPECT_EQ(0, b.QueryCount("select count(*) from EVENTLIST"));
    }
    // Leaving the block destroyed both catalogues, which deletes their files.
    EXPECT_FALSE(std::filesystem::exists(firstFile));
    // The new catalogue takes a freed slot and starts with empty tables.
    ScratchCatalogue reused;  // takes the freed slot again, empty
    auto session = reused.backend().Connect();
    EXPECT_EQ(0, session.QueryCount("select count(*) from EVENTLIST"));
}

TEST(ScratchCatalogue, RunsOutOfSlotsWithAClearError) {
    std::vector<std::unique_ptr<ScratchCatalogue>> all;
    // Holds kSlots catalogues at once; with every slot taken the next constructor must throw
    // std::runtime_error, and leaving the test frees them all.
    for (int i = 0; i < ScratchCatalogue::kSlots; ++i)
        all.push_back(std::make_unique<ScratchCatalogue>());
    EXPECT_THROW(ScratchCatalogue(), std::runtime_error);
}

TEST(ScratchCatalogue, ResetRestoresADroppedTendColumn) {
    ScratchCatalogue catalogue;
    auto session = catalogue.backend().Connect();
    kvt::test::DropTendColumn(session);
    EXPECT_FALSE(session.HasColumn("FILELIST", "TEND"));
    kvt::test::FileRow row;
    row.sta = "ABC";
    row.ch = "BHZ";
    row.tBegin = 1000;
    row.tQty = 60;
    // After the drop FILELIST has no TEND column, and CatalogueFile must still store the row.
    kvt::test::CatalogueFile(session, row);  // leaves TEND out by itself
    EXPECT_EQ(1, session.QueryCount("select count(*) from FILELIST"));
    // The missing TEND column makes ResetCatalogue recreate the schema from the script, which
    // brings the column back and leaves FILELIST empty.
    kvt::test::ResetCatalogue(catalogue.backend(), session);
    EXPECT_TRUE(session.HasColumn("FILELIST", "TEND"));
    EXPECT_EQ(0, session.QueryCount("select count(*) from FILELIST"));
}

TEST(OdbcSession, ReportsTheDriversMessage) {
    ScratchCatalogue catalogue;
    auto session = catalogue.backend().Connect();
    std::string error;
    // TryExec reports failure by its return value and writes the driver's message, which names the
    // unknown column, into error.
    EXPECT_FALSE(session.TryExec("select NOSUCH from FILELIST", &error));
    EXPECT_NE(std::string::npos, error.find("NOSUCH")) << error;
    EXPECT_THROW(kvt::test::OdbcSession("kvt_no_such_dsn", "", ""), kvt::test::OdbcError);
}

TEST(OdbcSession, QuotesValuesWithApostrophes) {
    // Each apostrophe is doubled, as SQL string literals require.
    EXPECT_EQ("O''Brien''s", kvt::test::Quote("O'Brien's"));
    ScratchCatalogue catalogue;
    auto session = catalogue.backend().Connect();
    kvt::test::AddEvent(session, "A'B", std::nullopt);
    EXPECT_EQ("A'B", session.QueryText("select STA from EVENTLIST"));
    // A nullopt time is stored as NULL and read back as nullopt, not as an empty string.
    EXPECT_EQ(std::nullopt, session.QueryText("select TBEGIN from EVENTLIST"));
}

}  // namespace

namespace {

TEST(AddDataFile, WritesTheFileUnderTheDataDirectoryAndCataloguesIt) {
    ScratchCatalogue catalogue;
    auto session = catalogue.backend().Connect();
    kvt::test::FileRow row;
    row.sta = "ABC";
    row.ch = "BHZ";
    row.tBegin = 1000.5;
    row.sps = 2;
    row.dataType = 1;
    row.fOff = 1024;
    const auto written =
        kvt::test::AddDataFile(session, catalogue.backend().dataDir, row, {1, 2, 3});
    // The path is built from station, channel and the integer part of tBegin 1000.5.
    EXPECT_EQ("ABC/BHZ-1000.kvt", written.cPath);
    // Traced: dataType 1 has 2-byte samples, so three samples fill 6 bytes after the 1024-byte
    // header and span 3 / 2 = 1.5 s, giving TEND 1000.5 + 1.5 = 1002.
    EXPECT_EQ(1.5, written.tQty) << "three samples at 2 per second";
    const std::string bytes =
        kvt::test::ReadTextFile(catalogue.backend().dataDir + "/" + written.cPath);
    ASSERT_EQ(1024u + 6u, bytes.size());
    EXPECT_EQ(0u, bytes.find("[KVT5.x]\r\nData offset=1024\r\n"));
    EXPECT_EQ(std::string("\x01\x00\x02\x00\x03\x00", 6), bytes.substr(1024));
    EXPECT_EQ(1, session.QueryCount("select count(*) from FILELIST where CPATH='ABC/BHZ-1000.kvt'"
                                    " and FOFF=1024 and TQTY=1.5 and TEND=1002 and DATATYPE=1"));
}

}  // namespace
