// read_interval: how much the catalogue costs on top of the file reads.
//
// Builds a catalogue of one channel at 100 samples/s in 150-second files
// (float samples after a 512-byte header), then times ReadInterval over
// 3600 s next to plainly reading the same byte ranges of the same (page-
// cached) files, and the mean time of one small catalogue query, for SQLite
// and, when the test database servers run, PostgreSQL.
//
//   read_interval [REPEATS]
//
// PostgreSQL is used when KVT_TESTDB_DIR names the directory of running test
// servers (scripts/testdb start DIR); otherwise only SQLite is measured.

#include "bench_sql.h"

#include "dblib/odbc_statement.h"
#include "dblib/sql_text.h"
#include "dblib/sql_text_channel.h"
#include "dblib/wave_database.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 100;       // samples per second
constexpr int kFileSeconds = 150;   // seconds per data file
constexpr int kHours = 6;           // catalogued data
constexpr double kInterval = 3600;  // seconds read per call
constexpr double kT0 = 1700000000;  // start of the catalogued data
constexpr const char* kStation = "BENCH";
constexpr const char* kChannel = "HHZ";

using Clock = std::chrono::steady_clock;

// Converts a clock difference to seconds as a double.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using kvt::bench::ReadEnvFile;
using kvt::bench::ReadText;

bool Exec(void* hdbc, const std::string& sql) {
    return kvt::bench::ExecSql(hdbc, sql, "read_interval");
}

// path is relative to the data directory, and the catalogue's CPATH holds the same name; tBegin is
// the first sample's time in seconds.
struct FileInfo {
    std::string path;
    double tBegin;
};

// Writes the data files once; returns them in time order.
std::vector<FileInfo> WriteFiles(const fs::path& dataDir) {
    std::vector<FileInfo> files;
    // With the constants this is 6 * 3600 / 150 = 144 files of 150 * 100 = 15000 samples each.
    const int n = kHours * 3600 / kFileSeconds;
    const int samples = static_cast<int>(kFileSeconds * kRate);
    std::vector<float> data(static_cast<std::size_t>(samples));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < samples; ++k)
            data[static_cast<std::size_t>(k)] = static_cast<float>((i * samples + k) % 1000);
        const std::string name = "f" + std::to_string(i) + ".dat";
        std::ofstream out(dataDir / name, std::ios::binary);
        // The 512 zero bytes match the FOFF value of 512 written into the catalogue, so samples
        // start right after them.
        const std::string header(512, '\0');
        out.write(header.data(), 512);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size() * sizeof(float)));
        files.push_back({name, kT0 + i * kFileSeconds});
    }
    return files;
}

bool Catalogue(kvt::CWaveDatabase& db, const std::vector<FileInfo>& files) {
    const auto& f = db.schema().fileList;
    // Removes this station's rows from earlier runs so they do not add duplicate files to the
    // catalogue.
    if (!Exec(db.hdbc(), kvt::sql::Format("delete from %s where %s='%s'", f.name, f.STA, kStation)))
        return false;
    for (const FileInfo& file : files) {
        // Each file gets one row; TEND is tBegin + 150, and the data type and the offset of 512
        // are the same literal values for every file.
        if (!Exec(db.hdbc(),
                  kvt::sql::Format("insert into %s(%s,%s,%s,%s,%s,%s,%s,%s,%s) values('%s','%s',"
                                   "%.4f,%d,%.2f,3,512,'%s',%.4f)",
                                   f.name, f.STA, f.CH, f.TBEGIN, f.TQTY, f.SPS, f.DATATYPE, f.FOFF,
                                   f.CPATH, f.TEND, kStation, kChannel, file.tBegin, kFileSeconds,
                                   kRate, file.path.c_str(), file.tBegin + kFileSeconds)))
            return false;
    }
    return true;
}

// Reads the byte ranges ReadInterval reads, with one open, seek and read per file.
std::size_t PlainRead(const fs::path& dataDir, const std::vector<FileInfo>& files, double from,
                      double to, std::vector<float>& out) {
    std::size_t total = 0;
    for (const FileInfo& file : files) {
        const double end = file.tBegin + kFileSeconds;
        // Skips files that lie wholly outside [from, to).
        if (end <= from || file.tBegin >= to) continue;
        const double clipStart = std::max(from, file.tBegin);
        const double clipEnd = std::min(end, to);
        // For example, with from = kT0 + 3637.5, file 24 starts at kT0 + 3600 and ends at kT0 +
        // 3750. That gives skip = 3750 samples, count = 112.5 * 100 = 11250, and a read at byte
        // 512 + 3750 * 4 = 15512.
        const auto count = static_cast<std::size_t>((clipEnd - clipStart) * kRate);
        const auto skip = static_cast<off_t>((clipStart - file.tBegin) * kRate);
        // One buffer is reused for every file, so it holds only the last file's samples; the
        // samples are totalled instead.
        out.resize(count);
        const int fd = ::open((dataDir / file.path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = ::pread(fd, out.data(), count * sizeof(float), 512 + skip * 4);
        ::close(fd);
        // A short read adds only the whole floats it returned, and a failed read (-1) adds
        // nothing.
        if (n > 0) total += static_cast<std::size_t>(n) / sizeof(float);
    }
    return total;
}

struct Figures {
    double readInterval = 0;  // s per call
    double plain = 0;         // s per call
    double query = 0;         // s per small query
    std::size_t samples = 0;
};

// Takes a copy to sort; for an even count it returns the upper of the two middle values. It needs
// a non-empty vector, which repeats >= 1 provides.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Measure(const char* name, const std::string& dsn, const std::string& user,
             const std::string& password, const fs::path& dataDir,
             const std::vector<FileInfo>& files, int repeats, Figures& fig) {
    kvt::CWaveDatabase db;
    db.SetParameter("odbc", dsn);
    db.SetParameter("user", user);
    db.SetParameter("password", password);
    db.SetParameter("data", dataDir.string());
    if (!db.Connect()) {
        std::fprintf(stderr, "read_interval: %s: cannot connect: %s\n", name,
                     db.lastDiagnostic().c_str());
        return false;
    }
    if (!Catalogue(db, files)) return false;

    // Interval in the middle of the data, not aligned to file boundaries.
    const double from = kT0 + 3600 + 37.5;
    // The interval is 3600 s long and starts 37.5 s into a file, so it cuts into files at both
    // ends.
    const double to = from + kInterval;
    std::vector<kvt::DataSegment> segments;
    std::vector<float> buffer;
    // Warm-up: the page cache holds every file afterwards.
    db.ReadInterval(kStation, kChannel, "", from, to, segments);
    PlainRead(dataDir, files, from, to, buffer);

    std::vector<double> a, b;
    for (int i = 0; i < repeats; ++i) {
        auto t = Clock::now();
        // ReadInterval and the plain read alternate inside each repeat, so both see the same cache
        // state and machine load.
        const int rc = db.ReadInterval(kStation, kChannel, "", from, to, segments);
        a.push_back(Seconds(Clock::now() - t));
        if (rc != 0) {
            std::fprintf(stderr, "read_interval: %s: ReadInterval %d: %s\n", name, rc,
                         db.lastDiagnostic().c_str());
            return false;
        }
        t = Clock::now();
        fig.samples = PlainRead(dataDir, files, from, to, buffer);
        b.push_back(Seconds(Clock::now() - t));
    }
    std::size_t read = 0;
    // Uses whatever segments holds after the last timed call and compares it with the sample count
    // of the last plain read.
    for (const auto& s : segments) read += static_cast<std::size_t>(s.count);
    // A mismatch is only reported; the timings are still kept and printed.
    if (read != fig.samples)
        std::fprintf(stderr, "read_interval: %s: %zu samples from ReadInterval, %zu plain\n", name,
                     read, fig.samples);
    fig.readInterval = Median(a);
    fig.plain = Median(b);

    const std::string small = kvt::sql::LatestTimeQuery(db.schema(), kStation, kChannel, "", true);
    // Four small queries are run per repeat, and the figure is the mean over all of them, not a
    // median.
    const int queries = repeats * 4;
    const auto t = Clock::now();
    for (int i = 0; i < queries; ++i) {
        // The statement is built inside the loop, so its creation and release are part of the time
        // per query.
        kvt::OdbcStatement st(db.hdbc());
        double latest = 0;
        std::int64_t ind = 0;
        // A query that fails or returns no row ends the measurement for this target.
        if (!st.ExecDirect(small) || !st.BindDouble(1, &latest, &ind) ||
            st.Fetch() != kvt::FetchResult::Row) {
            std::fprintf(stderr, "read_interval: %s: %s\n", name, st.diagnostic().c_str());
            return false;
        }
    }
    fig.query = Seconds(Clock::now() - t) / queries;
    // Removes the benchmark rows again; a failure here is ignored.
    Exec(db.hdbc(), kvt::sql::Format("delete from %s where %s='%s'", db.schema().fileList.name,
                                     db.schema().fileList.STA, kStation));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // repeats is at least 1, so Median always gets a non-empty vector.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // mkdtemp fills in the X's of pattern in place, and the directory is created with that name.
    char pattern[] = "/tmp/kvt-bench-read.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("read_interval: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path dataDir = dir / "data";
    fs::create_directories(dataDir);

    // Private ODBC configuration: an SQLite catalogue of our own, plus the
    // test servers' data sources when they run.
    std::map<std::string, std::string> env;
    // The env file of the test servers supplies the ODBC files to extend and the PostgreSQL data
    // source and login.
    if (const char* testdb = std::getenv("KVT_TESTDB_DIR"))
        env = ReadEnvFile(fs::path(testdb) / "env");
    std::string odbcinst, odbcini;
    if (!env.empty()) {
        odbcinst = ReadText(fs::path(env["ODBCSYSINI"]) / "odbcinst.ini");
        odbcini = ReadText(env["ODBCINI"]);
    }
    // The SQLite driver section gets a Driver line for each multiarch path that exists, after one
    // that names the bare library.
    odbcinst += "\n[BenchSQLite]\nDriver=libsqlite3odbc.so\n";
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
        if (fs::exists(p)) odbcinst += std::string("Driver=") + p + "\n";
    odbcini +=
        "\n[bench_sqlite]\nDriver=BenchSQLite\nDatabase=" + (dir / "bench.sqlite").string() + "\n";
    std::ofstream(dir / "odbcinst.ini") << odbcinst;
    std::ofstream(dir / "odbc.ini") << odbcini;
    // These variables make the ODBC driver manager read the private files, so they are set before
    // the first Connect.
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

    {
        // The scope closes this connection before the measurements, which open their own.
        kvt::CWaveDatabase db;
        db.SetParameter("odbc", "bench_sqlite");
        // The index over STA, CH, LCODE and TBEGIN matches the columns that the catalogue rows are
        // filtered and ordered by.
        if (!db.Connect() ||
            !Exec(db.hdbc(),
                  "create table FILELIST (NINDEX INTEGER PRIMARY KEY AUTOINCREMENT, STA "
                  "VARCHAR(16), TBEGIN DOUBLE, TQTY DOUBLE, SPS DOUBLE, GAIN DOUBLE, CPATH "
                  "VARCHAR(1024), COMMENT VARCHAR(255), DATATYPE SMALLINT, CH VARCHAR(16), "
                  "CREATER VARCHAR(64), LDDATE TIMESTAMP, FOFF BIGINT, CALIB DOUBLE, CALPER "
                  "DOUBLE, LCODE VARCHAR(8), TEND DOUBLE)") ||
            !Exec(db.hdbc(),
                  "create index FILELIST_CHANNEL on FILELIST (STA, CH, LCODE, TBEGIN)")) {
            std::fprintf(stderr, "read_interval: cannot create the SQLite catalogue: %s\n",
                         db.lastDiagnostic().c_str());
            return 1;
        }
    }
    const std::vector<FileInfo> files = WriteFiles(dataDir);
    std::printf("read_interval: %zu files of %d s at %.0f samples/s, %.0f s per read, %d repeats\n",
                files.size(), kFileSeconds, kRate, kInterval, repeats);

    struct Target {
        const char* name;
        std::string dsn, user, password;
    };
    std::vector<Target> targets{{"SQLite", "bench_sqlite", "", ""}};
    // PostgreSQL is measured only when the env file names its data source.
    if (env.count("KVT_PG_DSN"))
        targets.push_back(
            {"PostgreSQL", env["KVT_PG_DSN"], env["KVT_PG_USER"], env["KVT_PG_PASSWORD"]});
    else
        std::printf(
            "PostgreSQL: not measured (KVT_TESTDB_DIR does not name running test servers)\n");

    int status = 0;
    for (const Target& t : targets) {
        Figures fig;
        // A failed target sets the exit status but does not stop the others from being measured.
        if (!Measure(t.name, t.dsn, t.user, t.password, dataDir, files, repeats, fig)) {
            status = 1;
            continue;
        }
        std::printf(
            "%-10s ReadInterval %8.3f ms  plain read %8.3f ms  ratio %5.2f  "
            "(%zu samples)  small query %7.3f ms\n",
            t.name, fig.readInterval * 1e3, fig.plain * 1e3, fig.readInterval / fig.plain,
            fig.samples, fig.query * 1e3);
    }
    // The error_code overload keeps a failed cleanup from throwing at exit.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
