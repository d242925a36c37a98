// The data file format: header text, file names, paths, sample types and the
// plan of reading one file for an interval.
#include "dblib/data_file.h"
#include "dblib/db_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

namespace db = kvt::db;
using kvt::LocalTime;

// Reads a golden file from tests/dblib/golden under the directory named by KVT_SOURCE_DIR, or
// under the working directory when that variable is unset. The file is read in binary mode so the
// CRLF line ends of the headers survive byte for byte. A file that cannot be opened yields an
// empty string, so the comparison that follows fails.
std::string Golden(const char* name) {
    const char* source = std::getenv("KVT_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/tests/dblib/golden/" + name,
                     std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each block is checked twice: its size must equal the data offset it was asked for, and its bytes
// must match the golden file exactly.
TEST(DataFileHeader, MatchesGoldenFiles) {
    const LocalTime start{2024, 2, 1, 10, 0, 0};
    // 90061 s is 1 day, 1 hour, 1 minute and 1 second (86400 + 3600 + 60 + 1), so every part of
    // the duration field is non-zero.
    const std::string h512 = kvt::HeaderBlock(512, start, 90061.0, 100.0, "ABC", "BHZ");
    EXPECT_EQ(512u, h512.size());
    EXPECT_EQ(Golden("header512.golden"), h512);

    const LocalTime late{1999, 12, 31, 23, 59, 59};
    // 150.7 s: seconds are truncated; 19.999 samples/s prints with two decimals.
    const std::string h1024 = kvt::HeaderBlock(1024, late, 150.7, 19.99, "KVT01", "SHE");
    EXPECT_EQ(1024u, h1024.size());
    EXPECT_EQ(Golden("header1024.golden"), h1024);
}

// The duration is printed as three-digit days, then hours, minutes and seconds. Each case looks
// for the whole line, CRLF included. 59.99 shows that the fraction is dropped, not rounded. 86400
// * 3 + 7322 is 3 days plus 2 h 2 min 2 s, because 7322 = 7200 + 120 + 2.
TEST(DataFileHeader, DurationSplit) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "Time duration=000 00 00 00\r\n"},
        {59.99, "Time duration=000 00 00 59\r\n"},
        {3600, "Time duration=000 01 00 00\r\n"},
        {86399, "Time duration=000 23 59 59\r\n"},
        {86400 * 3 + 7322, "Time duration=003 02 02 02\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // HeaderText gives the text before padding, so a default LocalTime and any codes will do
        // here: only the duration line is searched.
        const std::string h = kvt::HeaderText(512, LocalTime{}, c.seconds, 20, "S", "C");
        EXPECT_NE(std::string::npos, h.find(c.text)) << h;
    }
}

// With a 600-character station code the text alone is longer than 512 bytes, yet the block must
// still end exactly at the data offset.
TEST(DataFileHeader, LongHeaderIsCutAtTheDataOffset) {
    const std::string station(600, 'S');
    EXPECT_EQ(512u, kvt::HeaderBlock(512, LocalTime{}, 1, 1, station, "C").size());
}

// Traced on t: the directory is the station and then the two-digit hour "09". The file part is
// day, month, year ("01022024"), then "-090507", then the channel, and the station code as the
// extension.
TEST(DataFileName, NamingRule) {
    const LocalTime t{2024, 2, 1, 9, 5, 7};
    EXPECT_EQ("ABC/09/01022024-090507-BHZ.ABC", kvt::DataFileRelativeName("ABC", "BHZ", t));
    // Codes shorter than 3 are right-aligned with blanks, longer ones are never cut.
    EXPECT_EQ("AB/09/01022024-090507-  Z. AB", kvt::DataFileRelativeName("AB", "Z", t));
    EXPECT_EQ("KVT01/09/01022024-090507-HHZ1.KVT01", kvt::DataFileRelativeName("KVT01", "HHZ1", t));
}

// Backslashes are turned into forward slashes. Absolute and drive-letter paths ignore the data
// directory. In the "data" case, a catalogue path that already begins with the relative data
// directory, here in other case, is not prefixed a second time.
TEST(DataFilePath, Resolution) {
    struct Case {
        const char* reason;
        const char* dataDir;
        const char* cpath;
        const char* expected;
    };
    const Case cases[] = {
        {"relative path below the data directory", "/srv/data", "ABC/10/f.ABC",
         "/srv/data/ABC/10/f.ABC"},
        {"data directory ending with a separator", "/srv/data/", "ABC/f", "/srv/data/ABC/f"},
        {"Windows separators in the catalogue", "/srv/data", "ABC\\10\\f", "/srv/data/ABC/10/f"},
        {"absolute path stays", "/srv/data", "/other/f", "/other/f"},
        {"drive-letter path stays", "/srv/data", "D:\\Data\\f", "D:/Data/f"},
        {"path already under a relative data directory", "data", "DATA/ABC/f", "DATA/ABC/f"},
        {"empty data directory", "", "ABC/f", "ABC/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.expected, kvt::ResolveDataPath(c.dataDir, c.cpath));
    }
}

// CataloguePath strips the data directory only on a whole path component. "/srv/database/f" begins
// with the text "/srv/data" but lies outside it, so the path stays absolute.
TEST(DataFilePath, CataloguePath) {
    EXPECT_EQ("ABC/10/f", kvt::CataloguePath("/srv/data", "/srv/data/ABC/10/f"));
    EXPECT_EQ("ABC/10/f", kvt::CataloguePath("/srv/data/", "/srv/data/ABC/10/f"));
    EXPECT_EQ("/srv/database/f", kvt::CataloguePath("/srv/data", "/srv/database/f"));
    EXPECT_EQ("/other/f", kvt::CataloguePath("/srv/data", "/other/f"));
}

TEST(DataFileSamples, SizesAndConversion) {
    // Byte width per type code: 0 gives 1, codes 1 and 5 give 2, codes 2 and 3 give 4. Code 4,
    // negative codes and codes above 5 give 0, which marks the type as unknown.
    EXPECT_EQ(1, kvt::SampleSize(0));
    EXPECT_EQ(2, kvt::SampleSize(1));
    EXPECT_EQ(4, kvt::SampleSize(2));
    EXPECT_EQ(4, kvt::SampleSize(3));
    EXPECT_EQ(0, kvt::SampleSize(4));
    EXPECT_EQ(2, kvt::SampleSize(5));
    EXPECT_EQ(0, kvt::SampleSize(-1));
    EXPECT_EQ(0, kvt::SampleSize(6));

    struct Case {
        const char* reason;
        int type;
        std::vector<unsigned char> raw;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"signed 8-bit", 0, {0x00, 0x7f, 0x80, 0xff}, {0, 127, -128, -1}},
        {"signed 16-bit little-endian",
         1,
         {0x34, 0x12, 0x00, 0x80, 0xff, 0xff},
         {4660, -32768, -1}},
        {"signed 32-bit little-endian",
         2,
         {0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff},
         {305419896.0f, -1}},
        {"float little-endian",
         3,
         {0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x20, 0xc1},
         {1.5f, -10.0f}},
        {"unsigned 16-bit little-endian", 5, {0xff, 0xff, 0x00, 0x80}, {65535, 32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The output is prefilled with 99 so that a sample ConvertSamples did not write shows up
        // as a mismatch, instead of passing by chance as zero.
        std::vector<float> out(c.expected.size(), 99.0f);
        // An ASSERT inside the loop ends the whole test on the first false return, since the
        // output of that case would then mean nothing.
        ASSERT_TRUE(kvt::ConvertSamples(c.type, c.raw.data(), out.size(), out.data()));
        EXPECT_EQ(c.expected, out);
    }
    // Type 4 has no conversion: ConvertSamples must return false and write nothing, which the
    // sentinel 7 checks.
    float untouched = 7;
    const unsigned char raw[4] = {1, 2, 3, 4};
    EXPECT_FALSE(kvt::ConvertSamples(4, raw, 1, &untouched));
    EXPECT_EQ(7, untouched);
}

// The samples a row stands for: its TQTY to the nearest whole sample; for a
// row with a file of its own and a two-decimal TQTY (older writers), the most
// that TQTY can stand for, the file deciding.
TEST(DataFileSamples, CataloguedSamples) {
    struct Case {
        const char* reason;
        double tQty, sps;
        bool oneRowPerFile;
        std::int64_t samples;
    };
    // Traces: 50 s at 20/s is 1000 samples. 1000.05 * 19.999 is 19999.9..., which rounds to 20000.
    // 3600.1799 * 19.999 is 71999.998, which rounds to 72000. A two-decimal 4.04 can stand for up
    // to 4.045 s, and 4.045 * 250 = 1011.25, giving 1011. 5.07 * 200 is 1014, but the range
    // reaches 1015. 50.05 at 20/s is 1001 at either end of its range. The ring row keeps 4.04 *
    // 250 = 1010. Zero length, zero rate and NaN all give 0.
    const Case cases[] = {
        {"a whole number of samples", 50, 20, true, 1000},
        {"four decimals at 19.999/s", 1000.0500, 19.999, true, 20000},
        {"four decimals a hair short", 3600.1799, 19.999, false, 72000},
        {"two decimals rounded down at 250/s (4.044 s)", 4.04, 250, true, 1011},
        {"two decimals rounded up at 200/s (5.065 s)", 5.07, 200, true, 1015},
        {"two decimals below 100/s are exact", 50.05, 20, true, 1001},
        {"a ring row is taken as it says", 4.04, 250, false, 1010},
        {"nothing", 0, 20, true, 0},
        {"no rate", 10, 0, true, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 20, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.samples, kvt::CataloguedSamples(c.tQty, c.sps, c.oneRowPerFile));
    }
}

// A block continues a file only within the catalogue's 0.1 ms, and never
// half a sample off; the writers' rate is the nearest 1/10000.
TEST(DataFileSamples, ContinuationAndRates) {
    // At 250/s half a sample is 2 ms, so the 0.1 ms bound applies in full. At 10000/s half a
    // sample is only 0.05 ms, so the tolerance has to shrink below it.
    EXPECT_DOUBLE_EQ(1e-4, kvt::ContinuationTolerance(250));
    EXPECT_LT(kvt::ContinuationTolerance(10000), 0.5 / 10000);
    // EXPECT_EQ compares doubles exactly, so the result must be the double nearest to the rounded
    // rate. A float 19.998 is not exactly 19.998, yet it must come back as the double 19.998.
    EXPECT_EQ(19.999, kvt::CatalogueRate(19.999));
    EXPECT_EQ(19.998, kvt::CatalogueRate(static_cast<float>(19.998)));
    EXPECT_EQ(40.0, kvt::CatalogueRate(39.99999999));
    EXPECT_EQ(0.1, kvt::CatalogueRate(0.1));
}

TEST(DataFileSamples, TolerantCeil) {
    // At 20 samples/s a fraction from 1/20 up counts as a further sample.
    EXPECT_EQ(11, kvt::TolerantCeil(10.4, 20));
    EXPECT_EQ(10, kvt::TolerantCeil(10.04, 20));
    EXPECT_EQ(10, kvt::TolerantCeil(10.0, 20));
    // 0.05 is exactly 1/20, the smallest fraction at 20/s that still counts. At 100/s the
    // threshold is 0.01, so 0.009 gives 0.
    EXPECT_EQ(11, kvt::TolerantCeil(10.05, 20));
    EXPECT_EQ(0, kvt::TolerantCeil(0.009, 100));
}

// The fields after result default to zero, so cases expecting kNoOverlap or kBadRow list only the
// inputs and the code. skip is the number of samples passed over, position is the byte offset of
// the first sample read, and count is the number of samples in the piece.
struct PlanCase {
    const char* reason;
    double tBegin, tQty, sps;
    int type;
    std::int64_t offset;
    double from, to;
    int result;
    double clipStart = 0, length = 0;
    std::int64_t count = 0, skip = 0, position = 0;
};

// PlanPiece returns 0 and fills the plan, or returns kNoOverlap or kBadRow and leaves the plan
// unchecked.
TEST(DataFilePlan, PiecesOfOneFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // First case traced: type 3 has 4-byte samples. 1010 is 10 s into the file, that is 200
    // samples at 20/s, so position is 512 + 200 * 4. The 10.4-sample case skips 11 samples:
    // clipStart is 1000 + 11 / 20 = 1000.55 and position is 512 + 44. At 19.999/s, 500 s in is
    // 9999.5 samples, so 10000 are skipped and 19999 - 10000 = 9999 remain. In the absurd-length
    // case, (2000 - 1000) * 100 = 100000 samples are skipped and 400000 bytes passed over.
    const PlanCase cases[] = {
        {"interval inside the file", 1000, 100, 20, 3, 512, 1010, 1020, 0, 1010, 10, 200, 200,
         512 + 800},
        {"interval starts before the file", 1000, 100, 20, 1, 512, 990, 1010, 0, 1000, 10, 200, 0,
         512},
        {"interval ends after the file", 1000, 100, 20, 0, 1024, 1090, 1200, 0, 1090, 10, 200, 1800,
         1024 + 1800},
        {"10.4 samples in: 11 skipped, the piece begins at sample 11", 1000, 100, 20, 3, 512,
         1000.52, 1001.52, 0, 1000.55, 1, 20, 11, 512 + 44},
        {"10.04 samples in: sample 10 lies before the start, 11 skipped", 1000, 100, 20, 3, 512,
         1000.502, 1001.502, 0, 1000.55, 1, 20, 11, 512 + 44},
        {"on sample 10 within rounding of the catalogue's times", 1000, 100, 20, 3, 512,
         1000.4999999, 1001.4999999, 0, 1000.5, 1, 20, 10, 512 + 40},
        {"an end on a sample leaves that sample out", 1000, 100, 20, 3, 512, 1000, 1000.5, 0, 1000,
         0.5, 10, 0, 512},
        // Sample 19999 lies on 2000 s itself: the end leaves it out.
        {"a row of 19.999 samples/s places its samples at that rate", 1000, 20000 / 19.999, 19.999,
         3, 512, 1500, 2000, 0, 1000 + 10000 / 19.999, 9999 / 19.999, 9999, 10000, 512 + 40000},
        {"a two-decimal row at 250/s: the file decides the last sample", 1000, 4.04, 250, 3, 512,
         1000, 1010, 0, 1000, 1011 / 250.0, 1011, 0, 512},
        {"a ring row (FOFF not 512) holds what its TQTY says", 1000, 4.04, 250, 3, 2048, 1000, 1010,
         0, 1000, 4.04, 1010, 0, 2048},
        {"a row whose samples all lie before the interval", 1000, 100, 20, 3, 512, 1099.99, 1200,
         db::kNoOverlap},
        {"file ends before the interval", 1000, 100, 20, 3, 512, 1100.5, 1200, db::kNoOverlap},
        {"file starts after the interval", 1000, 100, 20, 3, 512, 900, 999, db::kNoOverlap},
        {"unknown sample type", 1000, 100, 20, 4, 512, 1000, 1010, db::kBadRow},
        {"rate zero", 1000, 100, 0, 3, 512, 1000, 1010, db::kBadRow},
        {"negative rate", 1000, 100, -20, 3, 512, 1000, 1010, db::kBadRow},
        {"negative length", 1000, -100, 20, 3, 512, 900, 1010, db::kBadRow},
        {"start time not a number", nan, 100, 20, 3, 512, 1000, 1010, db::kBadRow},
        {"length not a number", 1000, nan, 20, 3, 512, 1000, 1010, db::kBadRow},
        {"infinite length", 1000, inf, 20, 3, 512, 1000, 1010, db::kBadRow},
        {"rate not a number", 1000, 100, nan, 3, 512, 1000, 1010, db::kBadRow},
        {"negative offset", 1000, 100, 20, 3, -4, 1000, 1010, db::kBadRow},
        {"absurd rate gives more samples than a segment holds", 1000, 1e9, 1e6, 3, 512, 1000, 1e6,
         db::kBadRow},
        {"absurd length is clipped to the interval", 1000, 1e15, 100, 3, 512, 2000, 2010, 0, 2000,
         10, 1000, 100000, 512 + 400000},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.reason);
        kvt::PiecePlan plan;
        // A wrong return code ends the test, since the plan fields of that case would not be
        // comparable.
        ASSERT_EQ(c.result,
                  kvt::PlanPiece(c.tBegin, c.tQty, c.sps, c.type, c.offset, c.from, c.to, plan));
        if (c.result != 0) continue;
        // DOUBLE_EQ allows a few ulps, because clipStart and length come from sample indices
        // divided by the rate.
        EXPECT_DOUBLE_EQ(c.clipStart, plan.clipStart);
        EXPECT_DOUBLE_EQ(c.length, plan.length);
        EXPECT_EQ(c.count, plan.count);
        EXPECT_EQ(c.skip, plan.skip);
        EXPECT_EQ(c.position, plan.position);
    }
}

}  // namespace
