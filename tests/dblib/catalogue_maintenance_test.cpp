// Catalogue maintenance against real catalogues (SQLite, PostgreSQL, MariaDB):
// the storage quota, cutting an interval in both file regimes, the cut's
// all-or-nothing rollback, and the schema utilities.
#include "writer_test_support.h"

#include "dblib/db_result.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <fstream>

namespace {

using kvt::test::kT0;
using kvt::test::Ramp;
namespace db = kvt::db;

// kT0 is 22:13:20 on 14/11/2023, and each name carries the start of its 10 s.
const std::string kFileA = "TST/22/14112023-221320-BHZ.TST";  // kT0 .. +10
const std::string kFileB = "TST/22/14112023-221330-BHZ.TST";  // +10 .. +20
const std::string kFileC = "TST/22/14112023-221340-BHZ.TST";  // +20 .. +30

class CatalogueMaintenance : public kvt::test::WriterTest {
protected:
    // Three files of 10 s at 20/s, one row each (total 3 x (512 + 800) bytes).
    void WriteThreeFiles() {
        // Ramp(600) at 20 samples per second lasts 30 s, which a 10 s file length splits into
        // exactly three files.
        db.setFileLength(10);
        ASSERT_EQ(db::kOk, Write(Ramp(600), kT0)) << db.lastDiagnostic();
        ASSERT_EQ((std::vector<std::string>{kFileA, kFileB, kFileC}), Files());
    }

    // Everything the removal log holds, newest first, with the count that
    // remained after each read.
    std::vector<std::pair<std::string, int>> TakeLog() {
        std::vector<std::pair<std::string, int>> out;
        kvt::RemovalRecord r;
        // TakeRemovalRecord returns how many records remain after the one it hands out, and -1
        // once the log is empty, which ends the loop.
        for (int left; (left = db.TakeRemovalRecord(r)) >= 0;) {
            EXPECT_TRUE(r.removed) << r.path;
            EXPECT_NEAR(static_cast<double>(std::time(nullptr)), r.time, 60);
            out.emplace_back(
                std::filesystem::path(r.path).lexically_relative(dataDir()).generic_string(), left);
        }
        return out;
    }

    bool AutocommitOn() {
        SQLULEN value = 0;
        // Reads the ODBC connection attribute, which shows whether autocommit is on again after a
        // cut's transaction.
        SQLGetConnectAttr(db.hdbc(), SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr);
        return value == SQL_AUTOCOMMIT_ON;
    }
};

bool PlentyOfDisk(const std::string&, std::uint64_t& freeBytes) {
    // 20 << 20 is 20 MiB. Passing this callback in place of the real free-space query keeps the
    // actual disk from affecting the cases.
    freeBytes = 20u << 20;
    return true;
}

bool LowDisk(const std::string&, std::uint64_t& freeBytes) {
    freeBytes = 5u << 20;
    return true;
}

TEST_P(CatalogueMaintenance, MakeRoomRemovesOldestFilesUntilTheQuotaHolds) {
    struct Case {
        const char* reason;
        std::int64_t quota;  // bytes
        bool lowDisk;
        std::vector<std::string> left;
    };
    // Three files take 3 x 1312 = 3936 bytes. With a quota of 4000, 3936 + 800 is too much but
    // 2624 + 800 = 3424 fits, so one file goes. With 3000, 3424 is still too much and 1312 + 800 =
    // 2112 fits, so two go.
    const Case cases[] = {
        {"under quota, 20 MiB free: nothing goes", 1 << 20, false, {kFileA, kFileB, kFileC}},
        {"quota 3000 bytes: two files go to make room for 800 more", 3000, false, {kFileC}},
        {"quota 4000 bytes: one file goes", 4000, false, {kFileB, kFileC}},
        {"5 MiB free: every file but the newest goes", 1 << 20, true, {kFileC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case starts from an empty catalogue and data directory, so removals from earlier
        // cases do not carry over.
        kvt::test::ResetCatalogue(backend(), session());
        std::filesystem::remove_all(dataDir() / "TST");
        WriteThreeFiles();
        db.setMaxFileSize(c.quota);
        if (c.lowDisk) db.setFreeSpaceFunction(&LowDisk);
        db.station = "TST";
        db.channel = "BHZ";
        db.locationCode = "";
        db.creator = "rec";
        db.sampleRate = 20;
        EXPECT_EQ(db::kOk, db.MakeRoom(10));
        EXPECT_EQ(c.left, Files());
        EXPECT_EQ(c.left.size(), Rows().size());
        // Oldest first, so the log (read newest first) lists them backwards.
        const std::vector<std::string> all{kFileA, kFileB, kFileC};
        const std::size_t removed = all.size() - c.left.size();
        std::vector<std::pair<std::string, int>> expected;
        // i runs from removed-1 down to 0, pairing each file with the count left after it; two
        // removed files give (B, 1) and then (A, 0).
        for (std::size_t i = removed; i-- > 0;) expected.emplace_back(all[i], static_cast<int>(i));
        EXPECT_EQ(expected, TakeLog());
        // The quota and the free-space callback are reset so the next case starts unrestricted.
        db.setMaxFileSize(std::int64_t{1} << 40);
        db.setFreeSpaceFunction(&PlentyOfDisk);
    }
}

TEST_P(CatalogueMaintenance, FileThatCannotBeRemovedIsLoggedAndReported) {
    WriteThreeFiles();
    // A directory with something in it where file B was: unlink fails even for root.
    std::filesystem::remove(dataDir() / kFileB);
    std::filesystem::create_directories(dataDir() / kFileB / "x");
    // Cutting +5 to +25 removes B. Its failed removal makes the result 1 and logs one record with
    // removed false.
    EXPECT_EQ(1, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 25, "rec"));
    kvt::RemovalRecord r;
    EXPECT_EQ(0, db.TakeRemovalRecord(r));
    EXPECT_EQ((dataDir() / kFileB).string(), r.path);
    EXPECT_FALSE(r.removed);
    EXPECT_EQ(-1, db.TakeRemovalRecord(r));
    // Its row is gone all the same: the cut took effect.
    EXPECT_EQ(2u, Rows().size());

    db.station = "TST";
    db.channel = "BHZ";
    db.locationCode = "";
    db.creator = "rec";
    db.sampleRate = 20;
    std::filesystem::remove_all(dataDir() / kFileA);
    std::filesystem::create_directories(dataDir() / kFileA / "x");
    // A quota of 100 bytes is below one file, so MakeRoom(0) drops both remaining rows. A, now a
    // non-empty directory, stays on disk, and the result is again 1.
    db.setMaxFileSize(100);
    EXPECT_EQ(1, db.MakeRoom(0));
    EXPECT_EQ(1, db.TakeRemovalRecord(r));
    EXPECT_TRUE(r.removed);  // C, the newer one, went
    EXPECT_EQ(0, db.TakeRemovalRecord(r));
    EXPECT_FALSE(r.removed);  // A stayed on disk
    EXPECT_TRUE(Rows().empty());
}

TEST_P(CatalogueMaintenance, CutRemovesFilesInsideAndShortensTheOneBefore) {
    WriteThreeFiles();
    // The cut removes B whole and shortens A to its first 5 s, while C's row stays as it was.
    EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 25, "rec"))
        << db.lastDiagnostic();
    EXPECT_EQ((std::vector<std::string>{kFileA + " 1700000000.0000 5.00 512",
                                        kFileC + " 1700000020.0000 10.00 512"}),
              Rows());
    EXPECT_EQ((std::vector<std::string>{kFileA, kFileC}), Files());
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{kFileB, 0}}), TakeLog());
    EXPECT_TRUE(AutocommitOn());
    std::vector<kvt::DataSegment> out;
    ASSERT_EQ(db::kOk, db.ReadInterval("TST", "BHZ", "", kT0, kT0 + 30, out));
    ASSERT_EQ(2u, out.size());
    // A's 5 s at 20 samples per second read back as 100 samples.
    EXPECT_EQ(100, out[0].count);
}

TEST_P(CatalogueMaintenance, CutOfAnotherCreatorOrChannelTouchesNothing) {
    WriteThreeFiles();
    const auto before = AllRows();
    // Another creator, channel or location code matches no row, so each cut returns kOk and
    // changes nothing; an empty interval is refused with kEmptyInterval.
    EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 25, "someone else"));
    EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHN", "", kT0 + 5, kT0 + 25, "rec"));
    EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "00", kT0 + 5, kT0 + 25, "rec"));
    EXPECT_EQ(before, AllRows());
    EXPECT_EQ(3u, Files().size());
    EXPECT_EQ(db::kEmptyInterval, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 5, "rec"));
}

TEST_P(CatalogueMaintenance, RingCutSplitsMovesAndShortensBlocks) {
    const std::string ring = "ring/TST.BHZ";
    std::filesystem::create_directories(dataDir() / "ring");
    // The ring file starts with 1024 zero bytes, so the first block lands at offset 1024.
    std::ofstream(dataDir() / ring, std::ios::binary) << std::string(1024, '\0');
    db.setWriteMode(1);
    // Two separate blocks of 20 s: one at 1024, one at 1024 + 1600.
    ASSERT_EQ(db::kOk, Write(Ramp(400, 0), kT0, 20, ring)) << db.lastDiagnostic();
    ASSERT_EQ(db::kOk, Write(Ramp(400, 1000), kT0 + 100, 20, ring)) << db.lastDiagnostic();
    // Inside the first block: split; over the start of the second: moved.
    EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 10, "rec"))
        << db.lastDiagnostic();
    EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "", kT0 + 90, kT0 + 102.5, "rec"))
        << db.lastDiagnostic();
    // 400 samples take 1600 bytes, so each takes 4. The first cut keeps 100 samples at 1024 and
    // moves the rest to +10, which is 200 samples in, at 1024 + 800 = 1824. The second cut moves
    // the start of the block at 2624 to +102.5, which is 50 samples in, at 2624 + 200 = 2824,
    // leaving 17.5 s.
    EXPECT_EQ((std::vector<std::string>{"ring/TST.BHZ 1700000000.0000 5.00 1024",
                                        "ring/TST.BHZ 1700000010.0000 10.00 1824",
                                        "ring/TST.BHZ 1700000102.5000 17.50 2824"}),
              Rows());
    EXPECT_EQ(1u, Files().size());  // ring files stay
    std::vector<kvt::DataSegment> out;
    ASSERT_EQ(db::kOk, db.ReadInterval("TST", "BHZ", "", kT0, kT0 + 200, out));
    ASSERT_EQ(3u, out.size());
    // The samples read back confirm those offsets: the middle part resumes at value 200, and the
    // last resumes at 1050 because its ramp began at 1000.
    EXPECT_EQ(Ramp(100, 0), out[0].samples);
    EXPECT_EQ(Ramp(200, 200), out[1].samples);
    EXPECT_EQ(Ramp(350, 1050), out[2].samples);
}

TEST_P(CatalogueMaintenance, FailedCutLeavesTheCatalogueAndFilesAsTheyWere) {
    struct Case {
        const char* reason;
        int writeMode;
        const char* event;  // refused statement
        std::string refusedPath;
        int result;
    };
    const Case cases[] = {
        {"one file per row: the shortening after two deletes is refused", 0, "UPDATE", kFileA,
         db::kUpdateFailed},
        {"one file per row: the second delete is refused", 0, "DELETE", kFileC, db::kDeleteFailed},
        {"ring: the update after the delete inside is refused", 1, "UPDATE", "ring/TST.BHZ",
         db::kUpdateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        kvt::test::ResetCatalogue(backend(), session());
        std::filesystem::remove_all(dataDir() / "TST");
        db.setWriteMode(c.writeMode);
        if (c.writeMode == 0) {
            db.setFileLength(10);
            ASSERT_EQ(db::kOk, Write(Ramp(600), kT0)) << db.lastDiagnostic();
            // Three 10 s files plus one at +40 give four rows, so the cut from +5 to +45 has both
            // deletes and an update to make.
            ASSERT_EQ(db::kOk, Write(Ramp(200), kT0 + 40)) << db.lastDiagnostic();
        } else {
            std::filesystem::create_directories(dataDir() / "ring");
            std::ofstream(dataDir() / c.refusedPath, std::ios::binary) << std::string(1024, '\0');
            // Four blocks of 10 s, spaced 20 s apart, inside the one ring file.
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(db::kOk, Write(Ramp(200), kT0 + 20 * i, 20, c.refusedPath))
                    << db.lastDiagnostic();
        }
        const auto rows = AllRows();
        const auto files = Files();
        ASSERT_GE(rows.size(), 4u);
        {
            // The trigger refuses the chosen statement for the chosen path and is dropped at the
            // end of this block, before the retry below.
            kvt::test::RefusingTrigger refuse(session(), GetParam(), c.event, c.refusedPath);
            EXPECT_EQ(c.result, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 45, "rec"));
        }
        EXPECT_TRUE(AutocommitOn());
        EXPECT_EQ(rows, AllRows());
        EXPECT_EQ(files, Files());
        // The removal log stays empty, because nothing was taken off disk.
        EXPECT_EQ(0u, db.removalLogSize());
        // The connection works on in autocommit: a later write is seen by
        // another connection at once.
        ASSERT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "", kT0 + 5, kT0 + 45, "rec"))
            << db.lastDiagnostic();
        EXPECT_GT(rows.size(), AllRows().size());
        // Draining the log keeps the next case's removal-log check at zero.
        TakeLog();
    }
}

TEST_P(CatalogueMaintenance, ColumnTypeAndAlterColumn) {
    const std::string table = session().TableName("FILELIST");
    // PostgreSQL folds unquoted names to lower case, so its column names are given that way.
    const std::string tend = GetParam() == kvt::test::BackendKind::PostgreSQL ? "tend" : "TEND";
    const std::string cpath = GetParam() == kvt::test::BackendKind::PostgreSQL ? "cpath" : "CPATH";
    // How each server names the type of a DOUBLE column.
    const char* doubleType = GetParam() == kvt::test::BackendKind::PostgreSQL ? "float8" : "double";
    EXPECT_TRUE(db.ColumnTypeIs(table, tend, doubleType));
    std::string upper = doubleType;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The type name matches without regard to case, while a column of another type or a missing
    // column gives false.
    EXPECT_TRUE(db.ColumnTypeIs(table, tend, upper));
    EXPECT_FALSE(db.ColumnTypeIs(table, cpath, doubleType));
    EXPECT_FALSE(db.ColumnTypeIs(table, "NO_SUCH_COLUMN", "varchar"));
    // Servers that do not know this form of the statement refuse it; either
    // way the answer is a plain true or false and the table stays usable.
    const bool altered = db.AlterColumn(table, tend, "double");
    if (!altered) {
        EXPECT_FALSE(db.lastDiagnostic().empty());
    }
    // Whether or not the ALTER was accepted, the connection must still answer.
    EXPECT_TRUE(db.Probe());
    EXPECT_FALSE(db.AlterColumn(table, "NO_SUCH_COLUMN", "double"));
}

KVT_INSTANTIATE_BACKEND_TESTS(CatalogueMaintenance);

}  // namespace
