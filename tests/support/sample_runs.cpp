/*
 * Builds random sample streams together with what a reader should give back for them, and compares
 * results inside GoogleTest. MakeRandomStream lays runs end to end with a break after each,
 * recording every sample once in unique and counting those an overlap repeats. TimedSamples
 * flattens blocks into one time-sorted list, SplitIntoBlocks cuts a run into consecutive pieces,
 * and ExpectSameSamples reports the first difference as a test failure.
 */
#include "sample_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace kvt::test {

namespace {

// Runs 0 to 4 end with these five breaks in turn, so any stream of six or more runs holds each
// kind at least once.
constexpr Break kEveryBreak[] = {Break::MissingSample, Break::HalfSample, Break::SampleAndHalf,
                                 Break::LongGap, Break::Overlap};

}  // namespace

RandomStream MakeRandomStream(std::mt19937& rng, double rate, double start, int runs,
                              bool integral) {
    RandomStream s;
    const double period = 1.0 / rate;
    // Up to about 40 s a run, at least one sample; at 1 sample/s some runs
    // are only a few samples long.
    std::uniform_int_distribution<int> length(1, std::max(2, static_cast<int>(40 * rate)));
    std::uniform_int_distribution<int> step(-2000, 2000);
    std::uniform_real_distribution<double> fraction(-1000.0, 1000.0);
    std::uniform_int_distribution<int> overlap(1, 40);
    std::uniform_real_distribution<double> longGap(1.0, 30.0);
    std::uniform_int_distribution<std::size_t> kind(0, std::size(kEveryBreak) - 1);
    double value = 0;
    auto next = [&] {
        if (integral) {
            // Whole-number values walk in steps of at most 2000 and are clamped to ±8e6, below
            // 2^24, so each one is exact as a float.
            value = std::clamp(value + step(rng), -8.0e6, 8.0e6);
            return static_cast<float>(value);
        }
        return static_cast<float>(fraction(rng) + 0.125);
    };
    double t = start;
    for (int r = 0; r < runs; ++r) {
        SampleBlock b;
        b.start = t;
        b.rate = rate;
        // With 10 samples from 100 s at 2 samples/s and k = 3, the overlap run starts at 103.5 s
        // with samples 7 to 9 and its new samples go on from 105 s, where the run before ended.
        if (r > 0 && s.breaks.back() == Break::Overlap) {
            // Repeat the last samples of the run before, at their times.
            const SampleBlock& before = s.segments.back();
            const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(overlap(rng)),
                                                        before.samples.size());
            b.start = before.start + static_cast<double>(before.samples.size() - k) * period;
            b.samples.assign(before.samples.end() - static_cast<std::ptrdiff_t>(k),
                             before.samples.end());
            s.repeated += static_cast<long long>(k);
        }
        const std::size_t repeats = b.samples.size();
        const int n = length(rng);
        for (int i = 0; i < n; ++i) b.samples.push_back(next());
        // Only samples after the repeated prefix enter unique, so each time appears there once and
        // in increasing order.
        for (std::size_t i = repeats; i < b.samples.size(); ++i)
            s.unique.push_back({b.start + static_cast<double>(i) * period, b.samples[i]});
        s.segments.push_back(std::move(b));
        // The last run gets no break, so breaks holds one entry fewer than segments.
        if (r + 1 == runs) break;
        // Every kind of break first, then any.
        const Break k = r < static_cast<int>(std::size(kEveryBreak))
                            ? kEveryBreak[static_cast<std::size_t>(r)]
                            : kEveryBreak[kind(rng)];
        s.breaks.push_back(k);
        const double end = s.segments.back().End();
        switch (k) {
            case Break::MissingSample:
                t = end + period;
                break;
            case Break::HalfSample:
                t = end + 0.5 * period;
                break;
            case Break::SampleAndHalf:
                t = end + 1.5 * period;
                break;
            case Break::LongGap:
                t = end + longGap(rng);
                break;
            case Break::Overlap:
                t = end;  // the next run starts before this, see above
                break;
        }
    }
    return s;
}

std::vector<TimedSample> TimedSamples(const std::vector<SampleBlock>& blocks) {
    std::vector<TimedSample> out;
    for (const SampleBlock& b : blocks)
        for (std::size_t i = 0; i < b.samples.size(); ++i)
            out.push_back({b.start + static_cast<double>(i) / b.rate, b.samples[i]});
    // Stable, so samples at equal times, such as those an overlap repeats, keep the order of the
    // blocks passed in.
    std::stable_sort(out.begin(), out.end(),
                     [](const TimedSample& a, const TimedSample& b) { return a.time < b.time; });
    return out;
}

std::vector<SampleBlock> SplitIntoBlocks(std::mt19937& rng, const SampleBlock& run,
                                         std::size_t maxSamples) {
    std::vector<SampleBlock> out;
    // A maxSamples of 0 counts as 1, and the last block is cut to what remains: 10 samples with
    // lengths drawn as 3, 4 and 4 give blocks of 3, 4 and 3 starting 0, 3 and 7 periods in. An
    // empty run gives no blocks.
    std::uniform_int_distribution<std::size_t> length(1, std::max<std::size_t>(1, maxSamples));
    for (std::size_t at = 0; at < run.samples.size();) {
        const std::size_t n = std::min(length(rng), run.samples.size() - at);
        SampleBlock b;
        b.start = run.start + static_cast<double>(at) / run.rate;
        b.rate = run.rate;
        b.samples.assign(run.samples.begin() + static_cast<std::ptrdiff_t>(at),
                         run.samples.begin() + static_cast<std::ptrdiff_t>(at + n));
        out.push_back(std::move(b));
        at += n;
    }
    return out;
}

void ExpectSameSamples(const std::vector<TimedSample>& expected,
                       const std::vector<TimedSample>& actual, double tolerance) {
    EXPECT_EQ(expected.size(), actual.size()) << "samples back";
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        const TimedSample& e = expected[i];
        const TimedSample& a = actual[i];
        // Values are compared by their bits, so 0.0 and -0.0 differ while a NaN matches a NaN with
        // the same bits.
        const bool sameValue = std::memcmp(&e.value, &a.value, sizeof e.value) == 0;
        if (sameValue && std::fabs(e.time - a.time) <= tolerance) continue;
        std::ostringstream why;
        why.precision(17);
        why << "sample " << i << " of " << expected.size() << ": expected " << e.value << " at "
            << e.time << ", got " << a.value << " at " << a.time << " (" << (a.time - e.time) * 1e3
            << " ms off)";
        ADD_FAILURE() << why.str();
        // Only the first differing sample is reported; later ones are not checked.
        return;
    }
    // When the counts differ but the shared prefix agrees, the first surplus sample is named; if
    // either list is empty, only the count failure above is reported.
    if (expected.size() != actual.size() && n > 0) {
        std::ostringstream why;
        why.precision(17);
        why << "the first " << n << " agree; then "
            << (expected.size() > n ? "expected " + std::to_string(expected[n].value) + " at " +
                                          std::to_string(expected[n].time)
                                    : "got " + std::to_string(actual[n].value) + " at " +
                                          std::to_string(actual[n].time));
        ADD_FAILURE() << why.str();
    }
}

}  // namespace kvt::test
