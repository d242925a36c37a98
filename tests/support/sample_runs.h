// Random streams of samples for the round-trip tests of the writers, the
// interval reader and the miniSEED tools: contiguous runs of lengths that are
// not whole seconds, joined by the breaks real data have (a missing sample,
// half a sample or a sample and a half off the run's times, a long gap) and
// by overlaps that repeat the last samples of the run before.
//
//   std::mt19937 rng(seed);
//   const RandomStream s = MakeRandomStream(rng, 19.999, 1700000000.25, 12, true);
//   for (const SampleBlock& b : s.segments) ... write b ...
//   ... read back, then ExpectSameSamples(s.unique, read, 1e-4) ...
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace kvt::test {

//! Samples at one rate from one start: sample i at start + i / rate.
struct SampleBlock {
    double start = 0;  //!< epoch s of the first sample
    double rate = 0;   //!< samples/s
    std::vector<float> samples;
    //! Epoch s after the last sample.
    double End() const { return start + static_cast<double>(samples.size()) / rate; }
};

//! One sample and the time it was taken.
struct TimedSample {
    double time = 0;  //!< epoch s
    float value = 0;
};

//! How a stream goes on after a run.
enum class Break {
    MissingSample,  //!< one sample period later than the next sample
    HalfSample,     //!< half a sample period off the run's times
    SampleAndHalf,  //!< a sample and a half later
    LongGap,        //!< seconds of nothing
    Overlap,        //!< repeats the run's last samples (same times, same values), then goes on
};

//! A stream of runs and what a reader must give back for it.
struct RandomStream {
    std::vector<SampleBlock> segments;  //!< the runs in time order; an overlap repeats samples
    std::vector<Break> breaks;          //!< breaks[i] between segments[i] and segments[i + 1]
    std::vector<TimedSample> unique;    //!< every sample once (repeats left out), in time order
    long long repeated = 0;             //!< samples that overlaps repeat
};

//! A stream of `runs` runs at rate from start (epoch s): each run holds
//! 1 .. about 40 s of samples (counts that are rarely whole seconds), every
//! kind of break occurs once the stream is long enough (in random order
//! after that). integral: whole-number samples (random walk), else samples
//! with fractions.
RandomStream MakeRandomStream(std::mt19937& rng, double rate, double start, int runs,
                              bool integral);

//! Every sample of the blocks with its time, in time order (stable: equal
//! times keep the blocks' order).
std::vector<TimedSample> TimedSamples(const std::vector<SampleBlock>& blocks);

//! Splits a run into consecutive blocks of random lengths (1 .. maxSamples
//! samples), each starting where the one before ends.
std::vector<SampleBlock> SplitIntoBlocks(std::mt19937& rng, const SampleBlock& run,
                                         std::size_t maxSamples);

//! Compares what came back with what should have: the same number of
//! samples, and in time order the same values (bit for bit) at times no
//! more than `tolerance` s apart. Adds a failure that names the first
//! sample that differs (and what) to the current test.
void ExpectSameSamples(const std::vector<TimedSample>& expected,
                       const std::vector<TimedSample>& actual, double tolerance);

}  // namespace kvt::test
