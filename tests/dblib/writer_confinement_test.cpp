// The writers and the clean-up never create, write or remove a file outside
// the data directory, against real catalogues (SQLite, PostgreSQL, MariaDB):
// hostile station, channel and location codes are refused before anything is
// written; rows whose CPATH leads outside (a relative path climbing out, an
// absolute path elsewhere, a link out of the directory) are left alone and
// reported; the free-space floor never takes a channel's newest file.
#include "writer_test_support.h"

#include "catalogue_rows.h"
#include "dblib/db_result.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using kvt::test::kT0;
using kvt::test::Ramp;
namespace db = kvt::db;
namespace fs = std::filesystem;

const char* const kVictimText = "not a data file: must stay as it is";

bool LowDisk(const std::string&, std::uint64_t& freeBytes) {
    freeBytes = 5u << 20;
    return true;
}

class WriterConfinement : public kvt::test::WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        if (IsSkipped()) return;
        // A sibling of the data directory, as files outside it would be.
        std::string pattern = (dataDir().parent_path() / "kvt_outside_XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        outside_ = pattern;
        std::ofstream(outside_ / "victim") << kVictimText;
    }
    void TearDown() override {
        std::error_code ec;
        if (!outside_.empty()) fs::remove_all(outside_, ec);
        WriterTest::TearDown();
    }

    std::string Victim() const {
        std::ifstream in(outside_ / "victim", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> OutsideEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(outside_))
            names.push_back(e.path().lexically_relative(outside_).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A row of the writer's channel and creator naming cpath: 10 s at 20/s.
    void CatalogueRow(const std::string& cpath, double tBegin) {
        kvt::test::FileRow row;
        row.sta = "TST";
        row.ch = "BHZ";
        row.tBegin = tBegin;
        row.tQty = 10;
        row.sps = 20;
        row.fOff = 512;
        row.cPath = cpath;
        row.creater = "rec";
        kvt::test::CatalogueFile(session(), row);
    }
    std::vector<std::string> Refused() {
        std::vector<std::string> out;
        for (std::string p; db.TakeRefusedPath(p);) out.push_back(p);
        return out;
    }
    // The hostile ways a CPATH can lead to the victim, each with the path as
    // the library resolves it.
    struct Hostile {
        const char* reason;
        std::string cpath;
    };
    std::vector<Hostile> HostilePaths() {
        fs::create_symlink(outside_ / "victim", dataDir() / "link-out");
        return {
            {"an absolute path elsewhere", (outside_ / "victim").string()},
            {"a relative path climbing out", "../" + outside_.filename().string() + "/victim"},
            {"a link out of the data directory", "link-out"},
        };
    }
    // Files() without what the link of HostilePaths() leads to.
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> files = Files();
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& f) { return f.rfind("../", 0) == 0; }),
                    files.end());
        return files;
    }
    std::string Resolved(const std::string& cpath) const {
        return cpath.front() == '/' ? cpath : (dataDir() / cpath).string();
    }

    fs::path outside_;
};

TEST_P(WriterConfinement, HostileCodesAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* reason;
        std::string sta, ch, lcode;
    };
    const Case cases[] = {
        {"a station that climbs out of the data directory", "..", "BHZ", ""},
        {"a station with a slash", "A/B", "BHZ", ""},
        {"a station with a backslash", "A\\B", "BHZ", ""},
        {"a station with a NUL", std::string("A\0B", 3), "BHZ", ""},
        {"a station with a newline", "A\nB", "BHZ", ""},
        {"an empty station would put the file at the root", "", "BHZ", ""},
        {"a channel that climbs out", "TST", "..", ""},
        {"an empty channel", "TST", "", ""},
        {"a location code with a slash", "TST", "BHZ", "../x"},
        {"a location code with a control character", "TST", "BHZ", "\x01"},
    };
    const std::vector<float> samples = Ramp(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(db::kBadCode, db.WriteSamples(samples.data(), 200, c.sta, c.ch, c.lcode, "", kT0,
                                                kT0 + 10, "rec", 20, 1, 1));
        EXPECT_TRUE(Rows().empty());
        EXPECT_TRUE(Files().empty());
    }
    // The file writer itself, called with hostile request fields.
    db.station = "..";
    db.channel = "BHZ";
    db.timeBegin = kT0;
    EXPECT_EQ(db::kBadCode, db.WriteDataFile(samples.data(), 200, 1, {}));
    EXPECT_TRUE(Files().empty());
    // Plain codes still write.
    EXPECT_EQ(db::kOk, Write(samples, kT0)) << db.lastDiagnostic();
    EXPECT_EQ(1u, Files().size());
}

// A newest file outside the data directory is never continued: the block
// goes into a file of its own, and the path is reported once.
TEST_P(WriterConfinement, NewestFileOutsideIsNotContinued) {
    for (const Hostile& h : HostilePaths()) {
        SCOPED_TRACE(h.reason);
        kvt::test::ResetCatalogue(backend(), session());
        fs::remove_all(dataDir() / "TST");
        CatalogueRow(h.cpath, kT0 - 10);  // ends where the block begins
        ASSERT_EQ(db::kOk, Write(Ramp(200), kT0)) << db.lastDiagnostic();
        EXPECT_EQ(kVictimText, Victim());
        EXPECT_EQ(std::vector<std::string>{"victim"}, OutsideEntries());
        EXPECT_EQ((std::vector<std::string>{"TST/22/14112023-221320-BHZ.TST"}), DataFiles());
        EXPECT_EQ(std::vector<std::string>{Resolved(h.cpath)}, Refused());
        // The next block continues the new file; the path is not reported again.
        ASSERT_EQ(db::kOk, Write(Ramp(200), kT0 + 10)) << db.lastDiagnostic();
        EXPECT_TRUE(Refused().empty());
        EXPECT_EQ(kVictimText, Victim());
    }
}

TEST_P(WriterConfinement, RingFileOutsideIsRefused) {
    db.setWriteMode(1);
    for (const Hostile& h : HostilePaths()) {
        SCOPED_TRACE(h.reason);
        EXPECT_EQ(db::kOutsideDataDir, Write(Ramp(20), kT0, 20, h.cpath));
        EXPECT_EQ(kVictimText, Victim());
        EXPECT_TRUE(Rows().empty());
    }
}

// A station directory that is a link out of the data directory gets nothing
// made below it.
TEST_P(WriterConfinement, StationDirectoryLinkedOutGetsNoFile) {
    fs::create_directory_symlink(outside_, dataDir() / "TST");
    EXPECT_EQ(db::kOutsideDataDir, Write(Ramp(200), kT0));
    EXPECT_EQ(std::vector<std::string>{"victim"}, OutsideEntries());
    EXPECT_TRUE(Rows().empty());
}

// The quota clean-up leaves a row that names a file outside as it is (its
// file too) and does not count it; the cut drops such a row from the
// catalogue but leaves its file. A link in the data directory is an entry of
// the data directory: the clean-up removes the link, never what it leads to.
TEST_P(WriterConfinement, CleanUpNeverRemovesAFileOutside) {
    const std::vector<Hostile> hostile = HostilePaths();
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.reason);
        kvt::test::ResetCatalogue(backend(), session());
        fs::remove_all(dataDir() / "TST");
        CatalogueRow(h.cpath, kT0 - 100);  // the oldest row of the channel
        db.setFileLength(10);
        ASSERT_EQ(db::kOk, Write(Ramp(400), kT0)) << db.lastDiagnostic();  // two files
        ASSERT_EQ(3u, Rows().size());
        Refused();
        db.station = "TST";
        db.channel = "BHZ";
        db.locationCode = "";
        db.creator = "rec";
        db.sampleRate = 20;
        db.setMaxFileSize(3000);  // room for the two files, not for a third
        EXPECT_EQ(db::kOk, db.MakeRoom(10));
        EXPECT_EQ(kVictimText, Victim());
        const bool link = h.cpath == "link-out";
        const std::vector<std::string> rows = Rows();
        if (link) {
            // The link and its row went first, then the oldest file.
            EXPECT_TRUE(Refused().empty());
            EXPECT_FALSE(fs::is_symlink(dataDir() / "link-out"));
            EXPECT_EQ(1u, rows.size());
        } else {
            // The hostile row stays, uncounted; one of the two files went.
            EXPECT_EQ(std::vector<std::string>{Resolved(h.cpath)}, Refused());
            ASSERT_EQ(2u, rows.size());
            EXPECT_EQ(0u, rows[0].rfind(h.cpath + " ", 0)) << rows[0];
        }
        EXPECT_EQ(1u, DataFiles().size());
        db.setMaxFileSize(std::int64_t{1} << 40);

        EXPECT_EQ(db::kOk, db.CutInterval("TST", "BHZ", "", kT0 - 200, kT0 + 100, "rec"));
        EXPECT_EQ(kVictimText, Victim());
        EXPECT_TRUE(Rows().empty());
    }
}

// Below the free-space floor the oldest files go, but never the channel's
// newest one (the recorder is writing it); the state is there to be said once.
TEST_P(WriterConfinement, FloorKeepsTheNewestFile) {
    db.setFileLength(10);
    ASSERT_EQ(db::kOk, Write(Ramp(500), kT0)) << db.lastDiagnostic();  // 10 s, 10 s, 5 s
    ASSERT_EQ(3u, Files().size());
    EXPECT_FALSE(db.diskBelowFloor());
    db.setFreeSpaceFunction(&LowDisk);
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        ASSERT_EQ(db::kOk, Write(Ramp(20), kT0 + 25 + block)) << db.lastDiagnostic();
        EXPECT_TRUE(db.diskBelowFloor());
        EXPECT_EQ((std::vector<std::string>{"TST/22/14112023-221340-BHZ.TST"}), Files());
    }
    std::vector<kvt::DataSegment> out;
    ASSERT_EQ(db::kOk, db.ReadInterval("TST", "BHZ", "", kT0 + 20, kT0 + 30, out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(160, out[0].count);
}

KVT_INSTANTIATE_BACKEND_TESTS(WriterConfinement);

}  // namespace
