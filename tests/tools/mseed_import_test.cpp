// kvtimport and kvtexport against a throw-away SQLite catalogue, with real
// miniSEED data that no one here wrote: the example file of the libmseed
// documentation package. Every sample the interval reader returns after an
// import is compared with what libmseed itself decodes; an export is decoded
// again by libmseed; a re-import adds nothing; a corrupted and a truncated
// file import everything else and name the bad record.
#include "dblib/wave_database.h"

#include "odbc_session.h"
#include "scratch_catalogue.h"

#include <libmseed.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where Debian's libmseed-doc puts the example file (plain or compressed).
const char* const kExampleFile = "/usr/share/doc/libmseed-dev/examples/test.mseed";

// Result of one tool run: the exit code, or -1 when the process did not exit normally, with
// everything it wrote to stdout and stderr.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the failed stream's iterator equals the end iterator at once.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a program of the build with the arguments (already quoted as needed).
Outcome RunTool(const std::string& dir, const std::string& program, const std::string& arguments) {
    // Tools are looked up in KVT_BIN_DIR when it is set, otherwise in the current directory.
    const char* bin = std::getenv("KVT_BIN_DIR");
    const std::string out = dir + "/" + program + ".out", err = dir + "/" + program + ".err";
    // The command goes through the shell with its arguments unquoted, so callers quote paths
    // themselves. Output goes to <program>.out and <program>.err in dir, so a later run of the
    // same program overwrites the previous capture.
    const std::string command = std::string(bin ? bin : ".") + "/" + program + " " + arguments +
                                " > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    // A child killed by a signal has no exit code and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

// One trace as libmseed decodes and joins it by itself.
struct Trace {
    std::string network, station, location, channel;
    // Seconds since the epoch, with the sub-second part kept as a fraction.
    double start = 0;  // epoch s
    double rate = 0;
    std::vector<float> samples;
    // True when libmseed decoded 32-bit integers ('i'); the comparisons are then exact.
    bool integral = true;
};

// Decodes the file and joins its records into continuous traces. The arguments ask for
// autodetected record length, default time and rate tolerances, no split by quality, skipping
// non-data, and unpacked samples.
std::vector<Trace> ReadWithLibmseed(const std::string& path) {
    MSTraceGroup* group = nullptr;
    const int rc =
        ms_readtraces(&group, const_cast<char*>(path.c_str()), 0, -1.0, -1.0, 0, 1, 1, 0);
    // EXPECT rather than ASSERT, so the failure is recorded and the function still returns
    // whatever traces were read.
    EXPECT_EQ(MS_NOERROR, rc);
    std::vector<Trace> out;
    // A null group gives an empty result.
    for (MSTrace* t = group ? group->traces : nullptr; t != nullptr; t = t->next) {
        // The start is built as whole seconds plus the remainder divided by HPTMODULUS. For
        // example, 1234567890123456 ticks at 1000000 per second give 1234567890 + 0.123456.
        Trace tr{t->network,
                 t->station,
                 t->location,
                 t->channel,
                 static_cast<double>(t->starttime / HPTMODULUS) +
                     static_cast<double>(t->starttime % HPTMODULUS) / HPTMODULUS,
                 t->samprate,
                 {},
                 t->sampletype == 'i'};
        // Each sample is converted to float. Any other sample type adds nothing, so samples can
        // end up shorter than numsamples.
        for (int64_t i = 0; i < t->numsamples; ++i) {
            switch (t->sampletype) {
                case 'i':
                    tr.samples.push_back(
                        static_cast<float>(static_cast<int32_t*>(t->datasamples)[i]));
                    break;
                case 'f':
                    tr.samples.push_back(static_cast<float*>(t->datasamples)[i]);
                    break;
                case 'd':
                    tr.samples.push_back(
                        static_cast<float>(static_cast<double*>(t->datasamples)[i]));
                    break;
                default:
                    break;
            }
        }
        out.push_back(std::move(tr));
    }
    // Frees the group and all its traces; the samples have already been copied into out.
    mst_freegroup(&group);
    return out;
}

// Each test gets a scratch catalogue, a copy of the example file in an "mseed" directory beside
// the data directory, and libmseed's own decoding of that copy in expected_.
class MseedImport : public ::testing::Test {
protected:
    void SetUp() override {
        // dir_ sits next to the data directory, not inside it, so inputs and captured output
        // written there never count as catalogue data.
        dir_ = fs::path(catalogue_.backend().dataDir).parent_path().string() + "/mseed";
        fs::create_directories(dir_);
        sample_ = dir_ + "/test.mseed";
        // The plain file is preferred, then the gzip file decompressed by the shell. When neither
        // exists the test is skipped, and GTEST_SKIP in SetUp skips its body too.
        if (fs::exists(kExampleFile)) {
            fs::copy_file(kExampleFile, sample_, fs::copy_options::overwrite_existing);
        } else if (fs::exists(std::string(kExampleFile) + ".gz")) {
            const std::string cmd =
                std::string("gzip -dc '") + kExampleFile + ".gz' > '" + sample_ + "'";
            ASSERT_EQ(0, std::system(cmd.c_str()));
        } else {
            GTEST_SKIP() << "libmseed-doc is not installed";
        }
        expected_ = ReadWithLibmseed(sample_);
        ASSERT_FALSE(expected_.empty());
    }

    // The DATA clause is shell-quoted so that a data directory with spaces reaches the tool as one
    // argument.
    std::string Connection() const {
        return "ODBC=" + catalogue_.backend().dsn + " 'DATA=" + catalogue_.backend().dataDir + "'";
    }
    // files must already be quoted for the shell.
    Outcome Import(const std::string& files) {
        return RunTool(dir_, "kvtimport", Connection() + " " + files);
    }

    // Gives the library the same DSN and data directory that the tools receive through
    // Connection().
    void Connect(kvt::CWaveDatabase& db) {
        ASSERT_EQ(0, db.SetParameter("odbc", catalogue_.backend().dsn));
        ASSERT_EQ(0, db.SetParameter("data", catalogue_.backend().dataDir));
        ASSERT_TRUE(db.Connect()) << db.lastDiagnostic();
    }

    // The samples the interval reader returns for a trace's time span, joined.
    std::vector<float> Catalogued(kvt::CWaveDatabase& db, const Trace& t, double& firstTime,
                                  double& sps) {
        std::vector<kvt::DataSegment> segs;
        // The catalogue keeps start times to 0.1 ms (rounded), so the request
        // starts half a sample early to take the first sample whole.
        const double end = t.start + static_cast<double>(t.samples.size()) / t.rate;
        EXPECT_EQ(0, db.ReadInterval(t.station, t.channel, t.location, t.start - 0.5 / t.rate, end,
                                     segs));
        std::vector<float> all;
        firstTime = segs.empty() ? 0 : segs[0].tBegin;
        sps = segs.empty() ? 0 : segs[0].sps;
        for (const auto& s : segs)
            all.insert(all.end(), s.samples.begin(), s.samples.begin() + s.count);
        return all;
    }

    // Exact equality for integer data; otherwise ASSERT_FLOAT_EQ, which allows 4 units in the last
    // place. ASSERT stops at the first differing sample instead of reporting every later one.
    void ExpectSamples(const std::vector<float>& want, const std::vector<float>& got, bool exact) {
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (exact)
                ASSERT_EQ(want[i], got[i]) << "sample " << i;
            else
                ASSERT_FLOAT_EQ(want[i], got[i]) << "sample " << i;
        }
    }

    kvt::test::ScratchCatalogue catalogue_;
    std::string dir_, sample_;
    std::vector<Trace> expected_;
};

// Imports the example file once, then checks each trace against the interval reader and against
// its single SITECHAN row.
TEST_F(MseedImport, EverySampleAsLibmseedDecodesIt) {
    const Outcome o = Import("'" + sample_ + "'");
    ASSERT_EQ(0, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.out.find("test.mseed: ")) << o.out;
    EXPECT_NE(std::string::npos, o.out.find("imported 1 file(s): ")) << o.out;
    kvt::CWaveDatabase db;
    Connect(db);
    // A direct SQL session on the same DSN with empty user and password, used for checks the
    // library does not expose.
    kvt::test::OdbcSession session(catalogue_.backend().dsn, "", "");
    for (const Trace& t : expected_) {
        SCOPED_TRACE(t.network + "." + t.station + "." + t.location + "." + t.channel);
        double first = 0, sps = 0;
        const std::vector<float> got = Catalogued(db, t, first, sps);
        ExpectSamples(t.samples, got, t.integral);
        // The catalogue keeps times to 0.1 ms and rates to 0.01 samples/s.
        EXPECT_NEAR(t.start, first, 1e-4);
        EXPECT_NEAR(t.rate, sps, 0.01);
        const std::string lcode = t.location.empty()
                                      ? std::string(
                                            "(LCODE is null or LCODE='?"
                                            "?')")
                                      : "LCODE='" + kvt::test::Quote(t.location) + "'";
        // Codes pass through kvt::test::Quote before they go inside the SQL literals.
        const std::string where = " where STA='" + kvt::test::Quote(t.station) + "' and CHAN='" +
                                  kvt::test::Quote(t.channel) + "' and " + lcode;
        // Exactly one SITECHAN row per stream, holding the same rate.
        EXPECT_EQ(1, session.QueryCount("select count(*) from SITECHAN" + where));
        EXPECT_NEAR(t.rate, session.QueryDouble("select SPS from SITECHAN" + where).value_or(0),
                    1e-4);
    }
}

// Snapshots the FILELIST rows and the number of entries under the data directory, imports the same
// file again, and requires both to be unchanged.
TEST_F(MseedImport, ReimportAddsNothing) {
    ASSERT_EQ(0, Import("'" + sample_ + "'").status);
    kvt::test::OdbcSession session(catalogue_.backend().dsn, "", "");
    const std::string rows =
        "select STA,CH,LCODE,TBEGIN,TQTY,CPATH from FILELIST order by STA,CH,TBEGIN";
    const auto before = session.Query(rows);
    // Counts files and directories alike, recursively.
    const long long files =
        std::distance(fs::recursive_directory_iterator(catalogue_.backend().dataDir),
                      fs::recursive_directory_iterator{});
    const Outcome again = Import("'" + sample_ + "'");
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_NE(std::string::npos, again.out.find(" 0 samples stored")) << again.out;
    EXPECT_EQ(before, session.Query(rows));
    EXPECT_EQ(files, std::distance(fs::recursive_directory_iterator(catalogue_.backend().dataDir),
                                   fs::recursive_directory_iterator{}));
    // Still one SITECHAN row per trace libmseed formed, so the second import added no duplicate
    // streams.
    EXPECT_EQ(static_cast<long long>(expected_.size()),
              session.QueryCount("select count(*) from SITECHAN"));
}

// Exports each trace over its own span, starting half a sample early, and compares libmseed's
// decoding of the export with the original samples.
TEST_F(MseedImport, ExportDecodesToTheSameSamples) {
    ASSERT_EQ(0, Import("'" + sample_ + "'").status);
    for (const Trace& t : expected_) {
        SCOPED_TRACE(t.station + "." + t.channel);
        const std::string out = dir_ + "/export-" + t.station + t.channel + ".mseed";
        // "%.6f" gives the times to the microsecond.
        char times[96];
        std::snprintf(times, sizeof times, "%.6f %.6f", t.start - 0.5 / t.rate,
                      t.start + static_cast<double>(t.samples.size()) / t.rate);
        const Outcome o =
            RunTool(dir_, "kvtexport",
                    Connection() + " " + t.station + " " + t.channel + " '" +
                        (t.location.empty() ? "-" : t.location) + "' " + times + " '" + out + "'");
        ASSERT_EQ(0, o.status) << o.err;
        const std::vector<Trace> back = ReadWithLibmseed(out);
        ASSERT_FALSE(back.empty());
        EXPECT_NEAR(t.start, back[0].start, 1e-4);
        EXPECT_EQ(t.station, back[0].station);
        EXPECT_EQ(t.location, back[0].location);
        EXPECT_EQ(t.integral, back[0].integral);  // Steim-2 for whole numbers
        std::vector<float> all;
        for (const Trace& b : back) all.insert(all.end(), b.samples.begin(), b.samples.end());
        // Even float samples must match exactly after the export.
        ExpectSamples(t.samples, all, true);
        // Records of 4096 bytes.
        EXPECT_EQ(0u, fs::file_size(out) % 4096);
    }
}

TEST_F(MseedImport, ExportErrorsAreClear) {
    ASSERT_EQ(0, Import("'" + sample_ + "'").status);
    const Trace& t = expected_[0];
    const std::string lcode = t.location.empty() ? "-" : t.location;
    // Each case gives the arguments, the expected exit code (2 for an unreadable argument, 1 for
    // the others) and a fragment that stderr must contain. The span 1000 to 2000 serves as the
    // interval without data.
    const struct {
        const char* reason;
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"an interval without data",
         t.station + " " + t.channel + " " + lcode + " 1000 2000 '" + dir_ + "/none.mseed'", 1,
         "no data for"},
        {"an unreadable time",
         t.station + " " + t.channel + " " + lcode + " noon 2000 '" + dir_ + "/none.mseed'", 2,
         "cannot read the time \"noon\""},
        {"an unwritable output",
         t.station + " " + t.channel + " " + lcode + " " + std::to_string(t.start) + " " +
             std::to_string(t.start + 60) + " '" + dir_ + "/no/such/dir.mseed'",
         1, "cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Outcome o = RunTool(dir_, "kvtexport", Connection() + " " + c.args);
        EXPECT_EQ(c.status, o.status);
        EXPECT_NE(std::string::npos, o.err.find(c.message)) << o.err;
    }
    // The cases that name none.mseed must not leave it behind.
    EXPECT_FALSE(fs::exists(dir_ + "/none.mseed"));
}

// Record boundaries of the example file as libmseed reads it.
std::vector<std::pair<long long, long long>> Records(const std::string& path) {  // offset, samples
    // Walks the file record by record: pos receives each record's byte offset, and with data flag
    // 0 only headers are parsed, so samplecnt comes from the header.
    std::vector<std::pair<long long, long long>> out;
    MSFileParam* fp = nullptr;
    MSRecord* msr = nullptr;
    off_t pos = 0;
    while (ms_readmsr_r(&fp, &msr, path.c_str(), 0, &pos, nullptr, 1, 0, 0) == MS_NOERROR)
        out.push_back({static_cast<long long>(pos), msr->samplecnt});
    // The call with a null path frees the reader state and the record.
    ms_readmsr_r(&fp, &msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    return out;
}

// Codes become directory and file names: a stream whose station, location
// or channel code could lead out of the data directory is refused with a
// clear message, and nothing of it is written anywhere.
TEST_F(MseedImport, HostileCodesAreRefusedAndNothingIsWritten) {
    // Every record's header has one code field overwritten at its fixed offset. The tool must exit
    // with 3, name the reason, and leave the fresh catalogue and the filesystem untouched.
    const auto records = Records(sample_);
    ASSERT_FALSE(records.empty());
    const std::string data = Slurp(sample_);
    struct Case {
        const char* reason;
        std::size_t at;     // byte of the fixed header: station 8, location 13, channel 15
        std::string field;  // as stored, blank padded
        const char* message;
    };
    const Case cases[] = {
        {"a station code that climbs out", 8, "..   ", "the station code holds \"..\""},
        {"a station code with a slash", 8, "A/B  ", "the station code holds \"/\""},
        {"a station code with a control character", 8,
         std::string("A\x01"
                     "B  "),
         "the station code holds a control character"},
        {"a location code that climbs out", 13, "..", "the location code holds \"..\""},
        {"a channel code with a backslash", 15, "B\\Z", "the channel code holds \"\\\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh catalogue per case, so both tables must still be empty afterwards.
        kvt::test::ScratchCatalogue fresh;
        const fs::path dataDir = fresh.backend().dataDir;
        fs::create_directories(dataDir);
        // The listing covers everything under the parent of the data directory, to catch anything
        // written outside it.
        const fs::path above = dataDir.parent_path();
        const auto listing = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::recursive_directory_iterator(above))
                if (e.path().string().rfind(dir_, 0) != 0) names.push_back(e.path().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        std::string bytes = data;
        // Every record is patched, so no record with valid codes remains to be imported.
        for (const auto& r : records)
            bytes.replace(static_cast<std::size_t>(r.first) + c.at, c.field.size(), c.field);
        const std::string file = dir_ + "/hostile" + std::to_string(n++) + ".mseed";
        // The temporary stream is flushed and closed at the end of the statement, before the tool
        // reads the file.
        std::ofstream(file, std::ios::binary) << bytes;
        const auto before = listing();
        const Outcome o = RunTool(
            dir_, "kvtimport",
            "ODBC=" + fresh.backend().dsn + " 'DATA=" + dataDir.string() + "' '" + file + "'");
        EXPECT_EQ(3, o.status) << o.err;
        EXPECT_NE(std::string::npos,
                  o.err.find(std::string(c.message) + " (codes name the data files)"))
            << o.err;
        kvt::test::OdbcSession session(fresh.backend().dsn, "", "");
        EXPECT_EQ(0, session.QueryDouble("select count(*) from FILELIST").value_or(-1));
        EXPECT_EQ(0, session.QueryDouble("select count(*) from SITECHAN").value_or(-1));
        EXPECT_EQ(before, listing());
    }
}

TEST_F(MseedImport, BadRecordsAreNamedAndSkipped) {
    const auto records = Records(sample_);
    // At least three records are needed, so that the corrupted second record has good records on
    // both sides.
    ASSERT_GE(records.size(), 3u);
    long long total = 0;
    // The total comes from the header sample counts of all records.
    for (const auto& r : records) total += r.second;
    const std::string data = Slurp(sample_);
    struct Case {
        const char* reason;
        std::string bytes;
        long long badOffset;
        long long lostSamples;
        const char* message;
    };
    std::string corrupt = data;
    const auto [badAt, badSamples] = records[1];
    // The first 20 bytes of the second record's header become '#'.
    for (int i = 0; i < 20; ++i) corrupt[static_cast<std::size_t>(badAt) + i] = '#';
    const auto [lastAt, lastSamples] = records.back();
    // Keeps only 100 bytes of the last record; the file then ends inside it.
    const std::string truncated = data.substr(0, static_cast<std::size_t>(lastAt) + 100);
    const Case cases[] = {
        {"a record with a destroyed header", corrupt, badAt, badSamples,
         "not a valid miniSEED record header"},
        {"a file cut inside its last record", truncated, lastAt, lastSamples, "truncated record"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        kvt::test::ScratchCatalogue fresh;
        const std::string file = dir_ + "/bad" + std::to_string(n++) + ".mseed";
        std::ofstream(file, std::ios::binary) << c.bytes;
        const Outcome o = RunTool(dir_, "kvtimport",
                                  "ODBC=" + fresh.backend().dsn +
                                      " 'DATA=" + fresh.backend().dataDir + "' '" + file + "'");
        EXPECT_EQ(3, o.status) << o.err;
        EXPECT_NE(std::string::npos,
                  o.err.find(file + ": offset " + std::to_string(c.badOffset) + ": " + c.message))
            << o.err;
        kvt::test::OdbcSession session(fresh.backend().dsn, "", "");
        // The sum over all rows must equal the samples of the good records, within one sample.
        const double stored = session.QueryDouble("select sum(TQTY*SPS) from FILELIST").value_or(0);
        EXPECT_NEAR(static_cast<double>(total - c.lostSamples), stored, 1.0);
    }
}

}  // namespace

namespace {

// A missing file listed before the example file must not stop its import: the exit code is 3, and
// every sample of the example is still stored. A separate run checks the usage error.
TEST_F(MseedImport, AnUnreadableFileDoesNotStopTheOthers) {
    const std::string missing = dir_ + "/missing.mseed";
    const Outcome o = Import("'" + missing + "' '" + sample_ + "'");
    EXPECT_EQ(3, o.status);
    EXPECT_NE(std::string::npos, o.err.find("kvtimport: cannot open " + missing)) << o.err;
    kvt::test::OdbcSession session(catalogue_.backend().dsn, "", "");
    long long total = 0;
    for (const Trace& t : expected_) total += static_cast<long long>(t.samples.size());
    EXPECT_NEAR(static_cast<double>(total),
                session.QueryDouble("select sum(TQTY*SPS) from FILELIST").value_or(0), 1.0);
    // "--quota" without a value is a usage error with exit code 2.
    const Outcome usage = Import("--quota");
    EXPECT_EQ(2, usage.status);
    EXPECT_NE(std::string::npos, usage.err.find("--quota needs a value")) << usage.err;
}

}  // namespace
