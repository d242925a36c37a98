/*
 * Builds a throw-away waveform catalogue for the benchmarks. Build makes a fresh /tmp directory
 * and points this process's ODBC driver manager at an SQLite data source inside it. It then
 * creates the tables from a script and writes one synthetic sample file per channel, with its
 * SITECHAN and FILELIST rows, in one transaction. WriteSettings writes a viewer settings file
 * naming the same stations and data directory, and the destructor deletes the whole directory.
 */
#include "bench_catalogue.h"

#include "bench_sql.h"

#include "common/time_values.h"
#include "dblib/data_file.h"
#include "dblib/wave_database.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kvt::bench {

ToneCatalogue::~ToneCatalogue() {
    // Empty when mkdtemp failed or Build never ran; once root_ is set, a later failure in Build
    // still leaves this directory for removal here.
    if (root_.empty()) return;
    std::error_code ec;
    fs::remove_all(root_, ec);
}

bool ToneCatalogue::Build(const char* program, const std::string& sqlScript, int channels,
                          double seconds, double rate) {
    channels_ = channels;
    seconds_ = seconds;
    rate_ = rate;
    const std::string driver = FindSqliteDriver();
    if (driver.empty()) {
        std::fprintf(stderr, "%s: the SQLite ODBC driver is missing (scripts/setup)\n", program);
        return false;
    }
    std::string tmpl = std::string("/tmp/kvt-bench-") + program + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "%s: cannot make a directory under /tmp\n", program);
        return false;
    }
    root_ = tmpl;
    const fs::path dataDir = data();
    fs::create_directories(dataDir);
    fs::create_directories(root_ / "log");
    std::ofstream(root_ / "odbcinst.ini") << "[KVT SQLite3]\nDriver=" << driver << "\n";
    std::ofstream(root_ / "odbc.ini")
        << "[kvtbench]\nDriver=KVT SQLite3\nDatabase=" << (root_ / "catalogue.db").string()
        << "\nTimeout=5000\n";
    // Set before Connect so the driver manager reads these two files rather than the system ones.
    setenv("ODBCSYSINI", root_.c_str(), 1);
    setenv("ODBCINI", (root_ / "odbc.ini").c_str(), 1);

    // end is the current time cut to a whole second and becomes TEND; begin is seconds earlier.
    const double end = std::floor(UtcNow());
    const double begin = end - seconds;
    CWaveDatabase db;
    db.SetParameter("odbc", "kvtbench");
    if (!db.Connect() || !RunSqlScript(db.hdbc(), sqlScript, program)) return false;
    ExecSql(db.hdbc(), "BEGIN", program);
    // Truncated to whole samples, e.g. 60 s at 100 samples/s gives 6000 floats, 24000 bytes after
    // the header.
    const auto count = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(count);
    for (int c = 0; c < channels; ++c) {
        char sta[16];
        std::snprintf(sta, sizeof sta, "B%02d", c);
        // The main sine runs at 0.5 + c % 5 radians per second of data (channel 7: 2.5), with a
        // ripple of 0.37 radians per sample on top.
        for (std::size_t i = 0; i < count; ++i)
            samples[i] =
                static_cast<float>(1000 * std::sin(static_cast<double>(i) / rate * (0.5 + c % 5)) +
                                   100 * std::sin(static_cast<double>(i) * 0.37));
        const std::string rel = DataFileRelativeName(sta, "BHZ", ToLocalTime(begin));
        fs::create_directories((dataDir / rel).parent_path());
        std::ofstream out(dataDir / rel, std::ios::binary);
        // The 512-byte header comes first, which is why the FILELIST row records FOFF 512.
        out << HeaderBlock(512, ToLocalTime(begin), seconds, rate, sta, "BHZ");
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(count * sizeof(float)));
        char sql[1024];
        std::snprintf(sql, sizeof sql,
                      "insert into SITECHAN (STA, CHAN, SPS) values ('%s', 'BHZ', %.4f)", sta,
                      rate);
        if (!ExecSql(db.hdbc(), sql, program)) return false;
        std::snprintf(
            sql, sizeof sql,
            "insert into FILELIST (STA, CH, TBEGIN, TQTY, SPS, DATATYPE, FOFF, CPATH, TEND) "
            "values ('%s', 'BHZ', %.4f, %.4f, %.4f, 3, 512, '%s', %.4f)",
            sta, begin, seconds, rate, rel.c_str(), end);
        if (!ExecSql(db.hdbc(), sql, program)) return false;
    }
    ExecSql(db.hdbc(), "COMMIT", program);
    return true;
}

void ToneCatalogue::WriteSettings(bool filter, const std::string& extraSystem) const {
    std::ofstream ini(settings());
    ini << "[SYSTEM]\nN#=" << channels_ << "\nNSEC#=" << static_cast<int>(seconds_) << "\nMODE=0\n"
        << extraSystem << "[LOG]\nLEVEL=error\nDIR=" << (root_ / "log").string()
        << "\n[DATABASE]\nODBC=kvtbench\nUSE_TEND=1\n[DATA]\nDIR=" << data().string() << "\n";
    for (int c = 0; c < channels_; ++c) {
        // Pads with a zero below 10 so the names match Build's "B%02d", e.g. B07 and B12.
        ini << "[STA" << c << "]\nNAME=B" << (c < 10 ? "0" : "") << c << "\nCH=BHZ\n";
        if (filter) ini << "FILTER=0.50,5.00\n";
    }
}

}  // namespace kvt::bench
