#pragma once
// The redraw benchmarks' throw-away catalogue: CHANNELS channels "B00".."B63"
// BHZ, each one file of SECONDS at RATE samples/s ending at the current whole
// second (two sine swells, so every pixel column of a trace is drawn), in an
// SQLite file reached through its own ODBC data source "kvtbench", with a
// kvtview.ini that shows them all. Everything lives in a fresh directory
// under /tmp, removed by the destructor.

#include <filesystem>
#include <string>

namespace kvt::bench {

class ToneCatalogue {
public:
    ToneCatalogue() = default;
    ~ToneCatalogue();
    ToneCatalogue(const ToneCatalogue&) = delete;
    ToneCatalogue& operator=(const ToneCatalogue&) = delete;

    //! Makes the directory, the data source (ODBCSYSINI and ODBCINI are set
    //! for this process), the tables from sqlScript and the files. False, with
    //! a message on stderr prefixed with program, when any step fails.
    bool Build(const char* program, const std::string& sqlScript, int channels, double seconds,
               double rate);

    //! Writes kvtview.ini: every channel, MODE 0, the window as long as the
    //! data, errors-only log; filter: every channel band-passed 0.5-5 Hz.
    //! extraSystem: more "KEY=value\n" lines of [SYSTEM] (e.g. "DELAY=1\n").
    void WriteSettings(bool filter, const std::string& extraSystem = "") const;

    const std::filesystem::path& root() const { return root_; }  //!< the directory
    std::filesystem::path settings() const { return root_ / "kvtview.ini"; }
    std::filesystem::path data() const { return root_ / "data"; }  //!< DATA DIR
    int channels() const { return channels_; }
    double seconds() const { return seconds_; }  //!< data and window length, s
    double rate() const { return rate_; }        //!< samples/s

private:
    std::filesystem::path root_;
    int channels_ = 0;
    double seconds_ = 0;
    double rate_ = 0;
};

}  // namespace kvt::bench
