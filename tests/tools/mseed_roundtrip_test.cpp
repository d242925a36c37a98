// Every sample in, every sample out, at its time, through the programs: random
// streams at every rate the catalogue meets (1, 20, 19.999, 40, 100, 200,
// 250 samples/s), with runs of lengths that are not whole seconds, missing
// samples, samples half a sample and a sample and a half off the run's
// times, long gaps and repeated records, are written as miniSEED by
// libmseed, imported by kvtimport into a real catalogue in data files whose
// length splits the runs, exported again by kvtexport, and libmseed's own
// decoding of the export holds every sample once, with its value, within
// 0.1 ms of its time; on SQLite, PostgreSQL and MariaDB. The import's summary
// names each count for what it is.
#include "backend_test.h"
#include "sample_runs.h"

#include <libmseed.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvt::test::SampleBlock;
using kvt::test::TimedSample;

constexpr double kRates[] = {1, 20, 19.999, 40, 100, 200, 250};
constexpr double kTimeTolerance = 1e-4;  // s
constexpr double kT0 = 1700000000;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

Outcome RunTool(const std::string& dir, const std::string& program, const std::string& arguments) {
    const char* bin = std::getenv("KVT_BIN_DIR");
    const std::string out = dir + "/" + program + ".out", err = dir + "/" + program + ".err";
    const std::string command = std::string(bin ? bin : ".") + "/" + program + " " + arguments +
                                " > " + Quoted(out) + " 2> " + Quoted(err);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

struct Sink {
    std::FILE* file = nullptr;
    bool failed = false;
};

void WriteRecord(char* record, int length, void* data) {
    auto* sink = static_cast<Sink*>(data);
    if (std::fwrite(record, 1, static_cast<std::size_t>(length), sink->file) !=
        static_cast<std::size_t>(length))
        sink->failed = true;
}

// Writes the blocks as miniSEED records of libmseed's making: 512-byte
// records, Steim-2 for whole numbers, 32-bit floats otherwise.
void WriteMseed(const std::string& path, const std::string& station, const std::string& location,
                const std::vector<SampleBlock>& blocks) {
    Sink sink;
    sink.file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, sink.file);
    for (const SampleBlock& b : blocks) {
        MSTrace* mst = mst_init(nullptr);
        ASSERT_NE(nullptr, mst);
        std::snprintf(mst->network, sizeof mst->network, "XX");
        std::snprintf(mst->station, sizeof mst->station, "%s", station.c_str());
        std::snprintf(mst->location, sizeof mst->location, "%s", location.c_str());
        std::snprintf(mst->channel, sizeof mst->channel, "BHZ");
        mst->dataquality = 'D';
        mst->starttime = static_cast<hptime_t>(std::llround(b.start * HPTMODULUS));
        mst->samprate = b.rate;
        bool integral = true;
        for (const float v : b.samples) integral = integral && v == std::trunc(v);
        const std::size_t n = b.samples.size();
        void* data = std::malloc(n * 4);
        if (integral) {
            auto* v = static_cast<std::int32_t*>(data);
            for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int32_t>(b.samples[i]);
            mst->sampletype = 'i';
        } else {
            std::memcpy(data, b.samples.data(), n * 4);
            mst->sampletype = 'f';
        }
        mst->datasamples = data;
        mst->numsamples = static_cast<int64_t>(n);
        mst->samplecnt = mst->numsamples;
        int64_t packed = 0;
        const int records = mst_pack(mst, &WriteRecord, &sink, 512,
                                     integral ? DE_STEIM2 : DE_FLOAT32, 1, &packed, 1, 0, nullptr);
        mst_free(&mst);
        ASSERT_GT(records, 0);
        ASSERT_EQ(static_cast<int64_t>(n), packed);
    }
    ASSERT_EQ(0, std::fclose(sink.file));
    ASSERT_FALSE(sink.failed);
}

// Every sample of every record of a miniSEED file as libmseed decodes it,
// with its time (record start + i / record rate), in time order.
std::vector<TimedSample> DecodeWithLibmseed(const std::string& path) {
    std::vector<SampleBlock> blocks;
    MSFileParam* fp = nullptr;
    MSRecord* msr = nullptr;
    while (ms_readmsr_r(&fp, &msr, path.c_str(), 0, nullptr, nullptr, 1, 1, 0) == MS_NOERROR) {
        SampleBlock b;
        b.start = static_cast<double>(msr->starttime / HPTMODULUS) +
                  static_cast<double>(msr->starttime % HPTMODULUS) / HPTMODULUS;
        b.rate = msr_samprate(msr);
        for (int64_t i = 0; i < msr->numsamples; ++i) {
            switch (msr->sampletype) {
                case 'i':
                    b.samples.push_back(
                        static_cast<float>(static_cast<std::int32_t*>(msr->datasamples)[i]));
                    break;
                case 'f':
                    b.samples.push_back(static_cast<float*>(msr->datasamples)[i]);
                    break;
                case 'd':
                    b.samples.push_back(
                        static_cast<float>(static_cast<double*>(msr->datasamples)[i]));
                    break;
                default:
                    ADD_FAILURE() << "unexpected sample type " << msr->sampletype;
            }
        }
        blocks.push_back(std::move(b));
    }
    ms_readmsr_r(&fp, &msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    return kvt::test::TimedSamples(blocks);
}

// The count a summary line gives for a label ("samples stored", ...), -1
// when the label is not there.
long long Count(const std::string& text, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(\\d+) " + label))) return -1;
    return std::stoll(m[1]);
}

class MseedRoundTrip : public kvt::test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        dir_ = fs::path(backend().dataDir) / ("roundtrip-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
        BackendTest::TearDown();
    }
    std::string Connection() const {
        std::string c = "ODBC=" + backend().dsn + " " + Quoted("DATA=" + (dir_ / "data").string());
        if (!backend().user.empty()) c += " USER=" + backend().user;
        if (!backend().password.empty()) c += " " + Quoted("PASSWORD=" + backend().password);
        return c;
    }
    fs::path dir_;
};

TEST_P(MseedRoundTrip, EverySampleOnceAtItsTimeThroughImportAndExport) {
    struct Stream {
        std::string station, location;
        double rate;
        kvt::test::RandomStream samples;
    };
    std::vector<Stream> streams;
    std::vector<std::vector<SampleBlock>> firstHalf(std::size(kRates)),
        secondHalf(std::size(kRates));
    long long repeated = 0, total = 0, inFirstFile = 0;
    for (std::size_t k = 0; k < std::size(kRates); ++k) {
        std::mt19937 rng(1515 + static_cast<unsigned>(k));
        // Starts on whole microseconds, which is how finely miniSEED keeps them.
        const double start = kT0 + 0.0695 + 0.000013 * static_cast<double>(k);
        Stream s{"RT" + std::to_string(k), k % 2 == 0 ? "" : "00", kRates[k],
                 kvt::test::MakeRandomStream(rng, kRates[k], start, 9, k % 3 != 1)};
        // The runs go into records of two files; a run may be split between them.
        std::vector<SampleBlock> blocks;
        for (const SampleBlock& run : s.samples.segments) {
            for (const SampleBlock& b :
                 kvt::test::SplitIntoBlocks(rng, run, static_cast<std::size_t>(20 * kRates[k])))
                blocks.push_back(b);
            total += static_cast<long long>(run.samples.size());
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            (i < blocks.size() / 2 ? firstHalf : secondHalf)[k].push_back(blocks[i]);
            if (i < blocks.size() / 2)
                inFirstFile += static_cast<long long>(blocks[i].samples.size());
        }
        repeated += s.samples.repeated;
        streams.push_back(std::move(s));
    }
    const std::string fileA = (dir_ / "a.mseed").string(), fileB = (dir_ / "b.mseed").string();
    // Streams one after the other in each file.
    auto writeFile = [&](const std::string& path,
                         const std::vector<std::vector<SampleBlock>>& halves) {
        const std::string part = path + ".part";
        std::ofstream joined(path, std::ios::binary);
        for (std::size_t k = 0; k < streams.size(); ++k) {
            WriteMseed(part, streams[k].station, streams[k].location, halves[k]);
            joined << Slurp(part);
        }
        fs::remove(part);
    };
    writeFile(fileA, firstHalf);
    writeFile(fileB, secondHalf);

    // Files of 7 s split the runs (and, at 1 sample/s, hold 7 samples).
    const Outcome imported =
        RunTool(dir_.string(), "kvtimport",
                Connection() + " --file-length 7 " + Quoted(fileA) + " " + Quoted(fileB));
    ASSERT_EQ(0, imported.status) << imported.err;
    const std::string summary = imported.out.substr(imported.out.rfind("imported "));
    SCOPED_TRACE(summary);
    long long unique = 0;
    for (const Stream& s : streams) unique += static_cast<long long>(s.samples.unique.size());
    EXPECT_EQ(unique, Count(summary, "samples,"));
    // Repeated samples are dropped, as overlaps within a file or as already
    // catalogued when the record before is in the other file.
    const long long overlaps = Count(summary, "samples skipped as overlaps");
    const long long catalogued = Count(summary, "samples already catalogued");
    EXPECT_EQ(repeated, overlaps + catalogued);
    EXPECT_GT(overlaps, 0);
    EXPECT_EQ(total, unique + overlaps + catalogued);

    for (const Stream& s : streams) {
        SCOPED_TRACE(testing::Message() << s.station << " at " << s.rate << " samples/s");
        const std::string out = (dir_ / (s.station + ".mseed")).string();
        char times[96];
        std::snprintf(times, sizeof times, "%.6f %.6f", s.samples.segments.front().start - 1,
                      s.samples.segments.back().End() + 1);
        const Outcome exported =
            RunTool(dir_.string(), "kvtexport",
                    Connection() + " " + s.station + " BHZ " +
                        (s.location.empty() ? "-" : s.location) + " " + times + " " + Quoted(out));
        ASSERT_EQ(0, exported.status) << exported.err;
        kvt::test::ExpectSameSamples(s.samples.unique, DecodeWithLibmseed(out), kTimeTolerance);
        // An export from between two samples begins with the next sample,
        // labelled with its own time.
        const TimedSample& middle = s.samples.unique[s.samples.unique.size() / 2];
        std::snprintf(times, sizeof times, "%.6f %.6f", middle.time - 0.3 / s.rate,
                      s.samples.segments.back().End() + 1);
        const Outcome part =
            RunTool(dir_.string(), "kvtexport",
                    Connection() + " " + s.station + " BHZ " +
                        (s.location.empty() ? "-" : s.location) + " " + times + " " + Quoted(out));
        ASSERT_EQ(0, part.status) << part.err;
        const std::vector<TimedSample> back = DecodeWithLibmseed(out);
        ASSERT_FALSE(back.empty());
        EXPECT_NEAR(middle.time, back.front().time, kTimeTolerance);
        EXPECT_EQ(middle.value, back.front().value);
    }

    // Importing the first file again stores nothing: all of it is catalogued.
    const Outcome again =
        RunTool(dir_.string(), "kvtimport", Connection() + " --file-length 7 " + Quoted(fileA));
    ASSERT_EQ(0, again.status) << again.err;
    const std::string second = again.out.substr(again.out.rfind("imported "));
    EXPECT_EQ(0, Count(second, "samples,")) << second;
    EXPECT_EQ(inFirstFile, Count(second, "samples skipped as overlaps") +
                               Count(second, "samples already catalogued"))
        << second;
}

KVT_INSTANTIATE_BACKEND_TESTS(MseedRoundTrip);

}  // namespace
