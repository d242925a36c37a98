#pragma once
// Where the time of a redraw pass goes, for the bench, and the stopwatch that
// measures it. A pass asked for no timings reads no clock at all.

#include <chrono>

namespace kvt::viewer {

//! Where the time of one pass went (seconds of steady clock), for the bench.
struct PassTimings {
    double catalogue = 0;  //!< every catalogue query: latest times, rates, intervals, event marks
    double read = 0;       //!< reading the samples from the data files
    double filter = 0;     //!< band-pass filtering (thread time, summed over workers)
    double reduce = 0;     //!< amplitude range, clipping and per-column reduction (thread time)
    double draw = 0;       //!< drawing into the picture: traces, texts, labels and marks
    double traces = 0;     //!< of draw: the trace lines alone
    double waitForWorkers = 0;  //!< the pass waited for a worker to give a window buffer back
    double total = 0;           //!< the whole pass
};

//! The field member of timings, or null when timings is null (none asked for).
inline double* TimingField(PassTimings* timings, double PassTimings::*member) noexcept {
    return timings != nullptr ? &(timings->*member) : nullptr;
}

//! Adds the seconds from construction to destruction to *field. With a null
//! field it does nothing, not even read the clock.
class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit Stopwatch(double* field) noexcept : field_(field) {
        if (field_ != nullptr) start_ = Clock::now();
    }
    ~Stopwatch() {
        if (field_ != nullptr)
            *field_ += std::chrono::duration<double>(Clock::now() - start_).count();
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    double* field_;
    Clock::time_point start_{};
};

}  // namespace kvt::viewer
