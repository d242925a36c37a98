// Pure parts of the miniSEED import and export: microsecond ticks, grouping
// of records into continuous runs, what a re-import leaves out, the choice of
// integer compression, and the two command lines.
#include "mseed_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kvt::mseed;

// Each case turns ticks into epoch seconds and back again, so equality shows the double keeps
// every microsecond, including negative ticks before 1970 and the last microsecond of a second.
TEST(MseedTicks, RoundTripKeepsMicroseconds) {
    const struct {
        const char* reason;
        Ticks ticks;
    } cases[] = {
        {"epoch itself", 0},
        {"a recent time with microseconds", 1700000000123456},
        {"before 1970 (negative ticks)", -1500001},
        {"last microsecond of a second", 1262304000999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.ticks, TicksFromEpoch(EpochFromTicks(c.ticks)));
    }
    // Ticks convert by plain division, so -1500001 µs becomes -1.500001 s, with the sign on the
    // whole value rather than a floored second plus a positive fraction.
    EXPECT_DOUBLE_EQ(-1.500001, EpochFromTicks(-1500001));
    // 1700000000.4999996 s is 1700000000499999.6 µs. Rounding to the nearest microsecond gives
    // ...500000, where truncation would give ...499999.
    EXPECT_EQ(1700000000500000, TicksFromEpoch(1700000000.4999996));
}

// Builds a record of stream XX.sta..BHZ holding n samples valued first, first+1, ... A record of n
// samples ends at start + n/rate, so Rec("A", 100, 10, 10) ends at 101, exactly where the
// following records in the cases start.
RecordPiece Rec(const char* sta, double start, double rate, int n, float first = 0) {
    RecordPiece r;
    r.id = {"XX", sta, "", "BHZ"};
    r.start = start;
    r.rate = rate;
    for (int i = 0; i < n; ++i) r.samples.push_back(first + static_cast<float>(i));
    return r;
}

TEST(MseedGrouping, RunsGapsAndOverlaps) {
    struct Case {
        const char* reason;
        std::vector<RecordPiece> records;
        std::vector<std::size_t> runSizes;
        int gaps, overlaps;
        // Defaults to zero so cases without an overlap can leave it out.
        long long overlapSamples = 0;
    };
    // Worked case for 100.53: that record's samples sit at 100.53 ... 101.43. The five before the
    // run's end at 101 are counted as overlapping and dropped. The other five sit 0.03 s off the
    // run's sample times, so they start a run of their own and count as one gap.
    const Case cases[] = {
        {"records that follow on form one run",
         {Rec("A", 100, 10, 10), Rec("A", 101, 10, 10)},
         {20},
         0,
         0},
        {"within a tenth of a millisecond continues",
         {Rec("A", 100, 10, 10), Rec("A", 101.00009, 10, 10)},
         {20},
         0,
         0},
        // Joined, its samples would take the run's times, 40 ms off their own.
        {"0.4 samples late starts a run at its own time",
         {Rec("A", 100, 10, 10), Rec("A", 101.04, 10, 10)},
         {10, 10},
         1,
         0},
        {"half a sample late starts a run at its own time",
         {Rec("A", 100, 10, 10), Rec("A", 101.05, 10, 10)},
         {10, 10},
         1,
         0},
        {"a missing sample starts a new run",
         {Rec("A", 100, 10, 10), Rec("A", 101.1, 10, 10)},
         {10, 10},
         1,
         0},
        {"a missing stretch starts a new run",
         {Rec("A", 100, 10, 10), Rec("A", 102, 10, 10)},
         {10, 10},
         1,
         0},
        {"the order in the file does not matter",
         {Rec("A", 101, 10, 10), Rec("A", 100, 10, 10)},
         {20},
         0,
         0},
        {"a repeated record adds nothing",
         {Rec("A", 100, 10, 10), Rec("A", 100, 10, 10)},
         {10},
         0,
         1,
         10},
        {"a partly repeated record adds its new samples",
         {Rec("A", 100, 10, 10), Rec("A", 100.5, 10, 10)},
         {15},
         0,
         1,
         5},
        {"an overlap off the run's times: the rest is a run of its own",
         {Rec("A", 100, 10, 10), Rec("A", 100.53, 10, 10)},
         {10, 5},
         1,
         1,
         5},
        {"a record inside the run adds nothing",
         {Rec("A", 100, 10, 20), Rec("A", 100.5, 10, 5)},
         {20},
         0,
         1,
         5},
        {"a change of rate starts a new run",
         {Rec("A", 100, 10, 10), Rec("A", 101, 20, 10)},
         {10, 10},
         0,
         0},
        {"streams are kept apart", {Rec("B", 100, 10, 10), Rec("A", 101, 10, 10)}, {10, 10}, 0, 0},
        {"records without samples or rate are left out",
         {Rec("A", 100, 10, 0), Rec("A", 100, 0, 5)},
         {},
         0,
         0},
    };
    // Only the run sizes are compared, in the order the runs come back. The second and later
    // checks test the counters GroupIntoRuns keeps beside the runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Grouping g = GroupIntoRuns(c.records);
        std::vector<std::size_t> sizes;
        for (const kvt::mseed::Run& r : g.runs) sizes.push_back(r.samples.size());
        EXPECT_EQ(c.runSizes, sizes);
        EXPECT_EQ(c.gaps, g.gaps);
        EXPECT_EQ(c.overlaps, g.overlaps);
        EXPECT_EQ(c.overlapSamples, g.overlapSamples);
    }
    // Samples are joined in time order, and a partial overlap keeps the first copy.
    const Grouping g = GroupIntoRuns({Rec("A", 100.5, 10, 10, 105), Rec("A", 100, 10, 10, 100)});
    // The record at 100.5 comes first in the list but is later in time. Sorted, the record at 100
    // supplies values 100..109 and the later one adds 110..114 at 101.0..101.4. The run is 15
    // samples from 100, so End() is 100 + 15/10 = 101.5.
    ASSERT_EQ(1u, g.runs.size());
    ASSERT_EQ(15u, g.runs[0].samples.size());
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(100.0f + static_cast<float>(i), g.runs[0].samples[i]);
    EXPECT_EQ(100.0, g.runs[0].start);
    EXPECT_EQ(101.5, g.runs[0].End());
}

// UncoveredRanges(1000, 10, 100, stored) lists the (first, count) index ranges of the run's
// samples that no stored span covers. For example, 990–1005 covers the samples at 1000.0..1004.9,
// indices 0..49, leaving {50, 50}. The overlapping spans 1002–1007 together cover indices 20..69,
// leaving {0, 20} and {70, 30}.
TEST(MseedOverlap, UncoveredRanges) {
    struct Case {
        const char* reason;
        std::vector<Span> stored;
        std::vector<std::pair<std::size_t, std::size_t>> expected;  // first, count
    };
    // A run of 100 samples at 10/s from t = 1000.
    const Case cases[] = {
        {"nothing stored: the whole run", {}, {{0, 100}}},
        {"all stored: nothing", {{1000, 1010}}, {}},
        {"stored within rounding of the catalogue's 0.1 ms times", {{1000.0001, 1009.9999}}, {}},
        {"the first half stored", {{990, 1005}}, {{50, 50}}},
        {"the last part stored", {{1008, 1020}}, {{0, 80}}},
        {"a hole in the middle is filled", {{1000, 1003}, {1006, 1010}}, {{30, 30}}},
        {"spans elsewhere do not matter", {{500, 600}, {1010, 1020}}, {{0, 100}}},
        {"overlapping stored spans, in any order",
         {{1004, 1007}, {1002, 1005}},
         {{0, 20}, {70, 30}}},
        {"a span of less than half a sample covers nothing", {{1000, 1000.04}}, {{0, 100}}},
    };
    // A span starting at 1010 begins at the run's end, so it covers none of the samples at
    // 1000.0..1009.9. A span of 0.04 s is shorter than half the 0.1 s interval and covers nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const SampleRange& r : UncoveredRanges(1000, 10, 100, c.stored))
            got.push_back({r.first, r.count});
        EXPECT_EQ(c.expected, got);
    }
}

// AllIntegral decides whether the samples may be written with integer compression. Every value
// must be whole and small enough, and NaN fails. An empty list passes.
TEST(MseedEncoding, IntegerCompressionOnlyWhenLossless) {
    EXPECT_TRUE(AllIntegral({0.0f, -5.0f, 16777216.0f}));
    EXPECT_TRUE(AllIntegral({}));
    EXPECT_FALSE(AllIntegral({1.0f, 1.5f}));
    EXPECT_FALSE(AllIntegral({536870912.0f}));  // differences would not fit Steim-2
    EXPECT_FALSE(AllIntegral({NAN}));
}

// StreamIdProblem returns an empty string for codes that can be stored. Otherwise it returns a
// message naming the field and what it holds. An empty network or location is accepted, but an
// empty station is not.
TEST(MseedStreams, CodesThatCannotNameAFile) {
    struct Case {
        const char* reason;
        StreamId id;
        const char* problem;  // empty: stored
    };
    const Case cases[] = {
        {"plain codes", {"XX", "ARU", "00", "BHZ"}, ""},
        {"no location code", {"XX", "ARU", "", "BHZ"}, ""},
        {"no network code: the files do not name it", {"", "ARU", "", "BHZ"}, ""},
        {"a station that climbs out", {"XX", "..", "", "BHZ"}, "the station code holds \"..\""},
        {"no station", {"XX", "", "", "BHZ"}, "the station code is empty"},
        {"a channel with a slash", {"XX", "ARU", "", "B/Z"}, "the channel code holds \"/\""},
        {"a location with a NUL",
         {"XX", "ARU", std::string("0\0", 2), "BHZ"},
         "the location code holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.problem, StreamIdProblem(c.id));
    }
}

// In the first case the NAME=value arguments land in connection and the rest in files. A quota of
// 0 and a file length above a day (86400 s) are rejected with the raw text quoted.
TEST(MseedArgs, Import) {
    struct Case {
        const char* reason;
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {"files with connection values", {"ODBC=x", "DATA=/d", "a.mseed", "b.mseed"}, ""},
        {"every option",
         {"--creator", "me", "--quota", "1000", "--file-length", "600", "--settings", "k.ini", "a"},
         ""},
        {"no file", {"ODBC=x"}, "no miniSEED file given"},
        {"quota of zero would remove every file",
         {"--quota", "0", "a"},
         "bad value for --quota: \"0\""},
        {"file length over a day",
         {"--file-length", "90000", "a"},
         "bad value for --file-length: \"90000\""},
        {"option without value", {"a", "--creator"}, "--creator needs a value"},
        {"unknown option", {"-x", "a"}, "unknown option -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        const auto a = ParseImportArgs(c.args, error);
        EXPECT_EQ(c.error, error);
        // A result is returned exactly when no error text was set.
        EXPECT_EQ(error.empty(), a.has_value());
    }
    // With no options given, the creator defaults to "kvtimport" and the quota to more than 2^40
    // bytes.
    std::string error;
    const auto a = ParseImportArgs(cases[0].args, error);
    ASSERT_TRUE(a);
    EXPECT_EQ((std::vector<std::string>{"ODBC=x", "DATA=/d"}), a->connection);
    EXPECT_EQ((std::vector<std::string>{"a.mseed", "b.mseed"}), a->files);
    EXPECT_EQ("kvtimport", a->creator);
    EXPECT_GT(a->quota,
              std::int64_t{1} << 40);  // the writer's own default (100 bytes) would delete data
}

// The arguments are any connection values, then STATION CHANNEL LCODE FROM TO OUT. Times may be
// epoch seconds or UTC calendar times with a space or 'T' separator, and seconds may be left out.
// TO must be later than FROM.
TEST(MseedArgs, Export) {
    struct Case {
        const char* reason;
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {"epoch seconds", {"ODBC=x", "ABC", "BHZ", "-", "1700000000", "1700000060", "o.mseed"}, ""},
        {"UTC calendar times",
         {"ABC", "BHZ", "00", "2023-11-14 22:13:20", "2023-11-14T22:14", "o"},
         ""},
        {"too few arguments",
         {"ABC", "BHZ", "00", "1", "2"},
         "expected STATION CHANNEL LCODE FROM TO OUT.mseed"},
        {"unreadable time",
         {"ABC", "BHZ", "00", "yesterday", "2", "o"},
         "cannot read the time \"yesterday\" (epoch seconds or YYYY-MM-DD hh:mm[:ss[.fff]] UTC)"},
        {"end before start",
         {"ABC", "BHZ", "00", "20", "10", "o"},
         "the interval is empty: TO must come after FROM"},
        {"station too long for a record header",
         {"ABCDEF", "BHZ", "00", "1", "2", "o"},
         "codes too long for miniSEED: station 1-5, channel 1-3, location 0-2, network 0-2 "
         "characters"},
    };
    // As in the import test, an error and a result never come together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::string error;
        const auto a = ParseExportArgs(c.args, error);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(error.empty(), a.has_value());
    }
    std::string error;
    // The two calendar times in that case are 40 s apart, and the first reads as epoch 1700000000.
    const auto a = ParseExportArgs(cases[1].args, error);
    ASSERT_TRUE(a);
    EXPECT_EQ(1700000000.0, a->timeBegin);
    EXPECT_EQ(1700000040.0, a->timeEnd);
    EXPECT_EQ("00", a->locationCode);
    // A location of "-" gives an empty location code, and the network defaults to "XX" when none
    // is given.
    const auto none = ParseExportArgs(cases[0].args, error);
    ASSERT_TRUE(none);
    EXPECT_EQ("", none->locationCode);
    EXPECT_EQ("XX", none->network);
}

}  // namespace
