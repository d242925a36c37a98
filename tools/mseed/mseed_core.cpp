/*
 * Provides the shared logic of kvtimport and kvtexport. It converts between microsecond ticks and
 * epoch seconds, checks stream codes, joins decoded record pieces into continuous runs, finds the
 * samples of a run that the catalogue does not yet hold, and parses both tools' arguments. On
 * import, the pieces pass through GroupIntoRuns. Each run is then checked with StreamIdProblem,
 * and UncoveredRanges compares it with the spans that StoredSpans returns to choose what is
 * written. Everything here is pure computation on its inputs.
 */
#include "mseed_core.h"

#include "dblib/path_rules.h"

#include "kvtquery_args.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kvt::mseed {

double EpochFromTicks(Ticks t) {
    // Whole seconds and the microseconds apart, so large tick counts keep
    // their microseconds in the double.
    const Ticks whole = t / 1000000;
    // Division truncates toward zero, so for negative ticks whole and rest are both negative and
    // still sum correctly: -1500000 becomes -1 and -500000, giving -1.5.
    const Ticks rest = t % 1000000;
    return static_cast<double>(whole) + static_cast<double>(rest) / kTicksPerSecond;
}

Ticks TicksFromEpoch(double t) {
    // floor keeps the fraction in [0, 1) for negative times too: -1.25 becomes -2 + 0.75.
    const double whole = std::floor(t);
    const auto micros = static_cast<Ticks>(std::llround((t - whole) * kTicksPerSecond));
    // The rounded fraction may reach a full second. Adding it, rather than joining the digits,
    // carries that second into the result.
    return static_cast<Ticks>(whole) * 1000000 + micros;
}

std::string StreamId::Text() const {
    return network + "." + station + "." + location + "." + channel;
}

std::string StreamIdProblem(const StreamId& id) {
    const std::pair<const char*, const std::string*> codes[] = {
        {"station", &id.station}, {"channel", &id.channel}, {"location", &id.location}};
    // Checks station, then channel, then location, and reports only the first problem. The network
    // code is not checked.
    for (const auto& [what, code] : codes)
        if (const char* problem = CodeProblem(*code, code == &id.location))
            return std::string("the ") + what + " code " + problem;
    return {};
}

// Always below half a sample interval and never above 1e-4 s. At 20 samples/s, 0.4999/20 =
// 0.024995, so the tolerance is 1e-4; at 10000 samples/s it is 4.999e-5. A one-sample gap
// therefore never joins.
double JoinTolerance(double rate) { return std::min(1e-4, 0.4999 / rate); }

Grouping GroupIntoRuns(std::vector<RecordPiece> records) {
    Grouping g;
    // Pieces without samples, with a rate that is not positive (or NaN), or with a non-finite
    // start cannot be placed in time and are dropped uncounted.
    std::erase_if(records, [](const RecordPiece& r) {
        return r.samples.empty() || !(r.rate > 0) || !std::isfinite(r.start);
    });
    // A stable sort groups each stream's pieces by start; pieces with equal starts keep their
    // input order.
    std::stable_sort(records.begin(), records.end(),
                     [](const RecordPiece& a, const RecordPiece& b) {
                         if (a.id != b.id) return a.id < b.id;
                         return a.start < b.start;
                     });
    for (RecordPiece& r : records) {
        Run* run = g.runs.empty() ? nullptr : &g.runs.back();
        // Joining needs exactly equal rates. A piece of the same stream at another rate starts a
        // new run without counting a gap.
        if (run != nullptr && run->id == r.id && run->rate == r.rate) {
            const double tolerance = JoinTolerance(r.rate);
            const double end = run->End();
            if (r.start < end - tolerance) {
                // Keep only the samples from the run's end on: the first of
                // them is the first not before the end (within the tolerance).
                ++g.overlaps;
                // For example, a run ends at 10.0 at 20 samples/s and a piece starts at 9.9: skip
                // = ceil((9.9999 − 9.9) × 20) = ceil(1.998) = 2. Dropping 2 samples moves the
                // start to 10.0, which then joins.
                const double skip = std::ceil((end - tolerance - r.start) * r.rate);
                // A piece lying wholly inside the run adds nothing; all of its samples count as
                // overlap.
                if (skip >= static_cast<double>(r.samples.size())) {
                    g.overlapSamples += static_cast<long long>(r.samples.size());
                    continue;
                }
                const auto n = static_cast<std::size_t>(skip);
                g.overlapSamples += static_cast<long long>(n);
                r.samples.erase(r.samples.begin(),
                                r.samples.begin() + static_cast<std::ptrdiff_t>(n));
                r.start += skip / r.rate;
            }
            // A piece that still does not meet the run's end after trimming (a later start, or off
            // the run's sample grid) opens a new run below, counted as a gap.
            if (std::fabs(r.start - end) <= tolerance) {
                run->samples.insert(run->samples.end(), r.samples.begin(), r.samples.end());
                continue;
            }
            ++g.gaps;
        }
        g.runs.push_back(Run{std::move(r.id), r.start, r.rate, std::move(r.samples)});
    }
    return g;
}

// Returns, in increasing order, the index ranges of a run's samples that no stored span covers, so
// that only those are written.
std::vector<SampleRange> UncoveredRanges(double start, double rate, std::size_t count,
                                         const std::vector<Span>& stored) {
    std::vector<SampleRange> out;
    // An unusable rate gives no ranges at all, not one range of every sample.
    if (!(rate > 0)) return out;
    // Sample k lies at start + k / rate; it is covered by a span when that
    // time is in [begin - half, end - half), i.e. k in [ceil(x), ceil(y)).
    // The half sample puts every boundary between two samples, so rounding
    // noise cannot move a sample across it.
    const double half = 0.5 / rate;
    const auto index = [&](double t) {
        // Clamping keeps spans that begin before the run or end after it inside [0, count]. For
        // example, with start 100, rate 10 and count 50, the span [102, 103) gives ceil(19.5) = 20
        // and ceil(29.5) = 30. Samples 20–29 are covered, and the result is {0, 20} and {30, 20}.
        const double k = std::ceil((t - half - start) * rate);
        return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(count)));
    };
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    for (const Span& sp : stored) {
        // Spans with no length, or reversed, cover nothing.
        if (!(sp.end > sp.begin)) continue;
        const std::size_t from = index(sp.begin), to = index(sp.end);
        if (from < to) covered.push_back({from, to});
    }
    std::sort(covered.begin(), covered.end());
    std::size_t next = 0;  // first sample not yet decided
    for (const auto& [from, to] : covered) {
        if (from > next) out.push_back({next, from - next});
        // Taking the maximum merges overlapping or nested spans, so no sample is returned twice
        // and next never moves back.
        next = std::max(next, to);
    }
    // With count 0 nothing is returned, since next is never below count.
    if (next < count) out.push_back({next, count - next});
    return out;
}

// True when every sample is finite, whole and of magnitude below 2^28 (268435456). An empty vector
// gives true.
bool AllIntegral(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float v) {
        return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 268435456.0f;
    });
}

namespace {

bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string& out,
               std::string& error) {
    if (i + 1 >= args.size()) {
        error = args[i] + " needs a value";
        return false;
    }
    out = args[++i];
    return true;
}

// Base 10 over the whole text. Overflow and trailing characters give nullopt. The sign is kept and
// left for the caller to judge.
std::optional<long long> WholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace

const char* ImportUsage() {
    return "usage: kvtimport [ODBC=dsn] [USER=name] [PASSWORD=secret] [DATA=dir] [/use_tend]\n"
           "                 [--settings FILE] [--creator NAME] [--quota BYTES]\n"
           "                 [--file-length SECONDS] FILE...\n"
           "Stores the miniSEED records of the files in the catalogue, one continuous run\n"
           "per channel at a time. Data the creator (default kvtimport) already holds are\n"
           "skipped, so importing a file twice adds nothing. --quota: bytes one channel may\n"
           "keep before its oldest files are removed (default 2^50, i.e. never).\n";
}

std::optional<ImportArgs> ParseImportArgs(const std::vector<std::string>& args,
                                          std::string& error) {
    ImportArgs a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        std::string value;
        // Help ends parsing at once, so later arguments are not checked and no file is required.
        if (s == "--help" || s == "-h") {
            a.help = true;
            return a;
        } else if (s == "--settings") {
            if (!TakeValue(args, i, a.settingsFile, error)) return std::nullopt;
        } else if (s == "--creator") {
            if (!TakeValue(args, i, a.creator, error)) return std::nullopt;
            if (a.creator.empty()) {
                error = "--creator must not be empty";
                return std::nullopt;
            }
        } else if (s == "--quota" || s == "--file-length") {
            if (!TakeValue(args, i, value, error)) return std::nullopt;
            const auto n = WholeNumber(value);
            // Both values must be positive; only the file length has an upper bound, one day in
            // seconds.
            if (!n || *n <= 0 || (s == "--file-length" && *n > 86400)) {
                error = "bad value for " + s + ": \"" + value + "\"";
                return std::nullopt;
            }
            if (s == "--quota")
                a.quota = *n;
            else
                a.fileLength = static_cast<int>(*n);
        } else if (tools::IsConnectionArgument(s)) {
            // Connection arguments are recognised before the dash test, so they are never taken
            // for file names or unknown options.
            a.connection.push_back(s);
        } else if (s.size() > 1 && s[0] == '-') {
            error = "unknown option " + s;
            return std::nullopt;
        } else {
            // Anything left is a file name, including a lone "-".
            a.files.push_back(s);
        }
    }
    if (a.files.empty()) {
        error = "no miniSEED file given";
        return std::nullopt;
    }
    return a;
}

const char* ExportUsage() {
    return "usage: kvtexport [ODBC=dsn] [USER=name] [PASSWORD=secret] [DATA=dir] [/use_tend]\n"
           "                 [--settings FILE] [--network NN] STATION CHANNEL LCODE FROM TO "
           "OUT.mseed\n"
           "Writes the channel's samples of [FROM, TO) as miniSEED: 4096-byte records, one\n"
           "trace per catalogued piece, Steim-2 when every sample is a whole number, else\n"
           "32-bit floats. LCODE \"\", \"??\" or \"-\": none. Times: epoch seconds or UTC\n"
           "YYYY-MM-DD[T ]hh:mm[:ss[.fff]]. NN: network code written (default XX).\n";
}

std::optional<ExportArgs> ParseExportArgs(const std::vector<std::string>& args,
                                          std::string& error) {
    ExportArgs a;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (s == "--help" || s == "-h") {
            a.help = true;
            return a;
        } else if (s == "--settings") {
            if (!TakeValue(args, i, a.settingsFile, error)) return std::nullopt;
        } else if (s == "--network") {
            if (!TakeValue(args, i, a.network, error)) return std::nullopt;
        } else if (tools::IsConnectionArgument(s)) {
            a.connection.push_back(s);
        } else if (s.size() > 1 && s[0] == '-' && !tools::ParseTimeArgument(s)) {
            // Reached only when the dash-prefixed text is not a time, so a negative epoch such as
            // "-100" passes on as a positional argument.
            error = "unknown option " + s;
            return std::nullopt;
        } else {
            positional.push_back(s);
        }
    }
    if (positional.size() != 6) {
        error = "expected STATION CHANNEL LCODE FROM TO OUT.mseed";
        return std::nullopt;
    }
    a.station = positional[0];
    a.channel = positional[1];
    a.locationCode = (positional[2] == "-" || positional[2] == "??") ? "" : positional[2];
    a.output = positional[5];
    // Field widths of a miniSEED record header.
    if (a.station.empty() || a.station.size() > 5 || a.channel.empty() || a.channel.size() > 3 ||
        a.locationCode.size() > 2 || a.network.size() > 2) {
        error =
            "codes too long for miniSEED: station 1-5, channel 1-3, location 0-2, network 0-2 "
            "characters";
        return std::nullopt;
    }
    // The times are read only after the codes pass. The error message names the first time that
    // cannot be read.
    const auto begin = tools::ParseTimeArgument(positional[3]);
    const auto end = tools::ParseTimeArgument(positional[4]);
    if (!begin || !end) {
        error = "cannot read the time \"" + (!begin ? positional[3] : positional[4]) +
                "\" (epoch seconds or YYYY-MM-DD hh:mm[:ss[.fff]] UTC)";
        return std::nullopt;
    }
    a.timeBegin = *begin;
    a.timeEnd = *end;
    // Equal times are refused as well, and !(>) also refuses NaN.
    if (!(a.timeEnd > a.timeBegin)) {
        error = "the interval is empty: TO must come after FROM";
        return std::nullopt;
    }
    if (a.output.empty()) {
        error = "no output file given";
        return std::nullopt;
    }
    return a;
}

}  // namespace kvt::mseed
