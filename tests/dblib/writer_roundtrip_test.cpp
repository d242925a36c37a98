// Every sample in, every sample out, at its time: random streams of every
// rate the catalogue meets, with missing samples, samples off the run's
// times and overlaps, written block by block through WriteSamples into
// files of lengths that split the runs, come back from ReadInterval sample
// for sample, each within 0.1 ms of its time; on SQLite, PostgreSQL and
// MariaDB. Catalogues written by older writers (TQTY with two decimals) are
// read whole and continued by the writer as if it had written them.
#include "writer_test_support.h"

#include "catalogue_rows.h"
#include "dblib/data_file.h"
#include "dblib/db_result.h"
#include "sample_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace {

using kvt::test::kT0;
using kvt::test::SampleBlock;
using kvt::test::TimedSample;
namespace db = kvt::db;

constexpr double kRates[] = {1, 20, 19.999, 40, 100, 200, 250};
constexpr double kTimeTolerance = 1e-4;  // s

class WriterRoundTrip : public kvt::test::WriterTest {
protected:
    // The samples ReadInterval gives for [from, to), each with its time.
    std::vector<TimedSample> ReadBack(double from, double to) {
        std::vector<kvt::DataSegment> segments;
        EXPECT_EQ(db::kOk, db.ReadInterval("TST", "BHZ", "", from, to, segments))
            << db.lastDiagnostic();
        std::vector<SampleBlock> blocks;
        for (const kvt::DataSegment& s : segments) {
            EXPECT_EQ(static_cast<std::size_t>(s.count), s.samples.size());
            EXPECT_NEAR(s.count / s.rate, s.tQty, 1e-9);
            blocks.push_back({s.tBegin, s.rate, s.samples});
        }
        return kvt::test::TimedSamples(blocks);
    }
};

TEST_P(WriterRoundTrip, RandomStreamsComeBackSampleForSampleAtTheirTimes) {
    const int fileLengths[] = {7, 13, 60};
    for (std::size_t k = 0; k < std::size(kRates); ++k) {
        const double rate = kRates[k];
        const unsigned seed = 1500 + static_cast<unsigned>(k);
        SCOPED_TRACE(testing::Message() << rate << " samples/s, seed " << seed);
        kvt::test::ResetCatalogue(backend(), session());
        std::filesystem::remove_all(dataDir() / "TST");
        std::mt19937 rng(seed);
        db.setFileLength(fileLengths[k % std::size(fileLengths)]);
        // A start with a fraction of a second that is no tenth of a millisecond.
        const double start = kT0 + 0.0695 + 0.00003 * static_cast<double>(k);
        const kvt::test::RandomStream stream =
            kvt::test::MakeRandomStream(rng, rate, start, 9, k % 2 == 0);
        std::vector<SampleBlock> written;
        for (const SampleBlock& run : stream.segments) {
            // Blocks of up to 3 s, as a recorder hands them over.
            for (const SampleBlock& b :
                 kvt::test::SplitIntoBlocks(rng, run, static_cast<std::size_t>(3 * rate) + 1)) {
                ASSERT_EQ(db::kOk, Write(b.samples, b.start, rate)) << db.lastDiagnostic();
                written.push_back(b);
            }
        }
        // Every sample written comes back, overlapping ones once per block.
        const double end = stream.segments.back().End();
        kvt::test::ExpectSameSamples(kvt::test::TimedSamples(written), ReadBack(start - 1, end + 1),
                                     kTimeTolerance);
        // A part of the stream: exactly the samples at or after its start and
        // before its end, the first of them labelled with its own time.
        const double from = start + 0.37 * (end - start), to = start + 0.71 * (end - start);
        std::vector<TimedSample> part;
        for (const TimedSample& s : kvt::test::TimedSamples(written))
            if (s.time >= from && s.time < to) part.push_back(s);
        kvt::test::ExpectSameSamples(part, ReadBack(from, to), kTimeTolerance);
    }
}

// Rows and files as writers before wrote them: TQTY with two decimals
// (5 ms at most off the samples' time). They read back whole, and a block
// that follows on is appended after their last sample, not after the end the
// rounded TQTY tells.
TEST_P(WriterRoundTrip, OldTwoDecimalRowsReadWholeAndContinue) {
    struct Case {
        double rate;
        int samples;  // in the old file
    };
    const Case cases[] = {{20, 1001},  {19.999, 20000}, {40, 1013},
                          {100, 1005}, {200, 1013},     {250, 1011}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples at " << c.rate);
        kvt::test::ResetCatalogue(backend(), session());
        std::filesystem::remove_all(dataDir() / "TST");
        db.setFileLength(3600);
        // The old writer's file and row.
        const std::vector<float> old = kvt::test::Ramp(c.samples);
        const std::string rel = kvt::DataFileRelativeName("TST", "BHZ", kvt::ToLocalTime(kT0));
        std::filesystem::create_directories((dataDir() / rel).parent_path());
        {
            std::ofstream f(dataDir() / rel, std::ios::binary);
            f << std::string(512, '\0');
            f.write(reinterpret_cast<const char*>(old.data()),
                    static_cast<std::streamsize>(old.size() * 4));
        }
        char qty[32];
        std::snprintf(qty, sizeof qty, "%0.2f", c.samples / c.rate);
        kvt::test::FileRow row;
        row.sta = "TST";
        row.ch = "BHZ";
        row.tBegin = kT0;
        row.tQty = std::stod(qty);
        row.sps = c.rate;
        row.fOff = 512;
        row.cPath = rel;
        row.creater = "rec";
        kvt::test::CatalogueFile(session(), row);

        const std::vector<float> more = kvt::test::Ramp(77, 100000);
        const double next = kT0 + c.samples / c.rate;
        ASSERT_EQ(db::kOk, Write(more, next, c.rate)) << db.lastDiagnostic();
        EXPECT_EQ(std::vector<std::string>{rel}, Files());
        std::vector<SampleBlock> expected = {{kT0, c.rate, old}, {next, c.rate, more}};
        kvt::test::ExpectSameSamples(kvt::test::TimedSamples(expected),
                                     ReadBack(kT0 - 1, next + 10), kTimeTolerance);
        // The row now tells its whole samples to 1/10000 s.
        EXPECT_NEAR((c.samples + 77) / c.rate,
                    session()
                        .QueryDouble("select TQTY from " + session().TableName("FILELIST"))
                        .value_or(0),
                    1e-4);
    }
}

KVT_INSTANTIATE_BACKEND_TESTS(WriterRoundTrip);

}  // namespace
