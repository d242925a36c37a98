#include "viewer/pass/redraw_pass.h"

#include "common/event_log.h"
#include "common/profile.h"
#include "common/settings_keys.h"
#include "common/time_values.h"
#include "viewer/display/amplitude_scale.h"
#include "viewer/display/bandpass_filter.h"
#include "viewer/display/filter_setting.h"
#include "viewer/display/time_marks.h"
#include "viewer/pass/channel_entry.h"
#include "viewer/pass/channel_texts.h"
#include "viewer/pass/draw_queue.h"
#include "viewer/pass/sample_buffer_pool.h"
#include "viewer/pass/session_state.h"
#include "viewer/pass/trace_task.h"
#include "viewer/pass/window_layout.h"
#include "viewer/pass/worker_pool.h"
#include "viewer/render/health_overlay.h"
#include "viewer/render/trace_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace kvt::viewer {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Everything one pass shares between its channels.
struct Pass {
    ViewerSession& session;
    const Profile& settings;
    TraceCanvas& canvas;
    PassTimings* timings;  //!< null: no timings asked for
    DisplayWindow window;
    int nsec = 0;
    bool debug = false;
    bool warnings = false;
    bool reducePerColumn = true;  //!< draw traces through the per-column reduction
    //! Workers for filtering, scaling and reducing traces; null: all of it
    //! on this thread, at once.
    WorkerPool* workers = nullptr;
    //! The channel windows the pass may hold: one per worker (one without workers).
    SampleBufferPool& buffers;
    //! Drawing operations in the order the pass asks for them.
    DrawQueue& queue;
    //! Data files already named in the log by this pass: each once.
    std::set<std::string> unreadableLogged;

    double* Timing(double PassTimings::*member) const { return TimingField(timings, member); }
};

// A drawing operation, drawn as soon as everything before it is drawn.
void OnCanvas(Pass& p, DrawQueue::Operation op, std::shared_ptr<TraceResult> trace = nullptr) {
    p.queue.Push(std::move(op), std::move(trace));
    p.queue.DrawReady();
}

void DrawCentredText(Pass& p, int i, const std::string& text) {
    OnCanvas(p, [i, t = Q(text)](TraceCanvas& canvas) { canvas.DrawCentredText(i, t); });
}

// One channel while it is being drawn.
struct Channel {
    int index = 0;
    ChannelEntry entry;
    double rate = 0;
    FilterSetting filter;
    long long samplesInWindow = 0;
};

void Debug(const Pass& p, const std::string& line) {
    if (p.debug) WriteLog(line);
}

// A FILTER the checks of the setting let through can still design a filter
// that would blow the trace up (a corner a hair from Nyquist) or pass
// nothing: the channel is then drawn unfiltered, and the log says why once
// per channel, filter and rate.
void RefuseUnusableFilter(Pass& p, Channel& c) {
    if (!c.filter.on) return;
    const FilterStatus status = CheckBandPass(1.0 / c.rate, c.filter.low, c.filter.high);
    if (status == FilterStatus::Ok) return;
    c.filter.on = false;
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.4f", c.rate);
    const std::string key = ChannelCodes(c.entry) + " [" + c.entry.filter + "] at " + rate;
    if (p.session.state().refusedFilters.insert(key).second)
        WriteLog(RefusedFilterLine(c.entry, FilterStatusText(status)));
}

// The samples of one channel as opened: one buffer from the pool, the files
// to read into it, and how they fill it.
struct ChannelSamples {
    PooledSamples buffer;
    WindowLayout layout;
    std::vector<SegmentRead> reads;  //!< see TraceTask
};

// Hands the samples of a channel to a worker (or works on them here without
// workers) and queues the drawing of the traces it makes; a failed task is
// logged as the read of the channel would have been.
void SubmitTrace(Pass& p, const Channel& c, ChannelSamples samples,
                 const ScaleSetting& scaleSetting, ChannelOutcome& out) {
    auto task = std::make_shared<TraceTask>();
    task->samples = std::move(samples.buffer);
    task->gaps = std::move(samples.layout.gaps);
    task->reads = std::move(samples.reads);
    task->pieces = std::move(samples.layout.pieces);
    task->filter = c.filter;
    task->rate = c.rate;
    task->samplesInWindow = c.samplesInWindow;
    task->scale = scaleSetting;
    task->layout = p.canvas.layout();
    task->band = p.canvas.BandOf(c.index);
    task->reduce = p.reducePerColumn;
    task->timed = p.timings != nullptr;
    auto trace = std::make_shared<TraceResult>();
    auto run = [task, trace]() { RunTraceTask(*task, *trace); };
    // The drawing waits for the trace, so the task must run: here, when the
    // pool cannot take it.
    bool queued = false;
    if (p.workers != nullptr) {
        try {
            p.workers->Submit(run);
            queued = true;
        } catch (...) {
        }
    }
    if (!queued) run();

    PassTimings* timings = p.timings;
    ChannelOutcome* outcome = &out;  // result.channels is reserved: the address stays
    OnCanvas(
        p,
        [trace, timings, outcome,
         failure = UnhandledExceptionLine(c.entry, p.window.start, p.window.start + p.nsec)](
            TraceCanvas& canvas) {
            if (timings != nullptr) {
                timings->read += trace->readSeconds;
                timings->filter += trace->filterSeconds;
                timings->reduce += trace->reduceSeconds;
            }
            if (trace->failed) {
                outcome->failed = true;
                WriteLog(failure);
                return;
            }
            Stopwatch sw(TimingField(timings, &PassTimings::traces));
            for (const std::vector<ColumnStretch>& s : trace->stretches) canvas.DrawStretches(s);
            for (const std::vector<PathPoint>& path : trace->paths) canvas.DrawPath(path);
        },
        trace);
}

// A window buffer of n samples from the pool. Waiting for a worker to give
// one back is not reading. The traces ahead are drawn meanwhile, so that no
// more channels are under way than the pool has windows.
PooledSamples AcquireWindow(Pass& p, std::size_t n) {
    double waited = 0;
    const double drawnBefore = p.timings != nullptr ? p.timings->draw : 0;
    PooledSamples buffer;
    {
        Stopwatch sw(p.timings != nullptr ? &waited : nullptr);
        p.queue.DrawUntilFewerTraces(p.buffers.limit());
        buffer = PooledSamples(p.buffers, n);
    }
    if (p.timings != nullptr) {
        waited -= p.timings->draw - drawnBefore;
        p.timings->waitForWorkers += waited;
        p.timings->read -= waited;
    }
    return buffer;
}

// Opens the files of the planned segments; whether a channel's files can be
// read decides its next log lines, so this happens here, in channel order,
// and the reading itself on a worker. A file that cannot be opened is left
// out of segments and the layout is decided again over the rest, as if the
// catalogue had not named it.
ChannelSamples OpenSegments(Pass& p, const Channel& c, std::vector<DataSegment>& segments) {
    const CWaveDatabase& database = p.session.state().database;
    const std::size_t n = static_cast<std::size_t>(c.samplesInWindow > 0 ? c.samplesInWindow : 0);
    for (;;) {
        ChannelSamples out;
        if (segments.empty()) return out;
        // Every file is opened before the layout is decided: a file shorter
        // than its row shortens its segment, and the samples it does not hold
        // must be gap markers, never zeros.
        std::vector<SegmentFile> files(segments.size());
        std::size_t failed = segments.size();
        for (std::size_t k = 0; k < segments.size(); ++k) {
            FileProblem problem;
            if (database.OpenSegment(segments[k], files[k], &problem) != db::kOk) {
                // Named once per pass, with the system's reason.
                if (p.warnings && p.unreadableLogged.insert(problem.path).second)
                    WriteLog(UnreadableFileLine(c.entry, problem.path, problem.reason));
                failed = k;
                break;
            }
        }
        if (failed != segments.size()) {
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(failed));
            continue;
        }
        std::vector<SegmentSpan> spans;
        spans.reserve(segments.size());
        for (const DataSegment& seg : segments)
            spans.push_back(
                {seg.tBegin, seg.tEnd, static_cast<std::size_t>(seg.count > 0 ? seg.count : 0)});
        out.layout = LayOutWindow(spans, p.window.start, c.rate, n);
        // A segment of which nothing lands in the window was opened all the
        // same: it counts only when it could be read.
        for (std::size_t k = 0; k < segments.size(); ++k) {
            const SegmentPlace& place = out.layout.places[k];
            if (place.read) out.reads.push_back({std::move(files[k]), place.at, place.capacity});
        }
        out.buffer = AcquireWindow(p, out.layout.bufferSamples);
        return out;
    }
}

// Joinable segments: one window buffer with gap markers where nothing was read.
void DrawWindow(Pass& p, const Channel& c, const std::vector<DataSegment>& segments,
                ChannelSamples samples, const ScaleSetting& scaleSetting, ChannelOutcome& out) {
    const double from = p.window.start, to = p.window.start + p.nsec;
    Debug(p, "Drawing " + SpanText(c.entry, from, to));
    for (const DataSegment& seg : segments)
        if (WindowOffset(seg.tBegin, p.window.start, c.rate) < 0)
            WriteLog(IncorrectTimeLine(c.entry, seg.tBegin, seg.tQty, p.window.start, p.nsec));
    SubmitTrace(p, c, std::move(samples), scaleSetting, out);
    if (c.filter.on) Debug(p, FilterAppliedLine(c.entry));
    Debug(p, "Data drawn " + SpanText(c.entry, from, to));
}

// Segments that do not join: each drawn at its own place, the automatic
// range carrying over from one segment to the next.
void DrawPiecewise(Pass& p, const Channel& c, const std::vector<DataSegment>& segments,
                   ChannelSamples samples, const ScaleSetting& scaleSetting, ChannelOutcome& out) {
    // The trace of the pass is written here in the order drawing one segment
    // after the other gives; none of its lines depends on the samples.
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const DataSegment& seg = segments[k];
        Debug(p, "Drawing " + SpanText(c.entry, seg.tBegin, seg.tEnd));
        if (c.filter.on) Debug(p, FilterAppliedLine(c.entry));
        const bool drawn = samples.layout.pieces[k].firstIndex >= 0;
        if (!drawn && p.warnings)
            WriteLog(IncorrectTimeLine(c.entry, seg.tBegin, seg.tQty, p.window.start, p.nsec));
        if (drawn) Debug(p, "Data drawn " + SpanText(c.entry, seg.tBegin, seg.tEnd));
    }
    SubmitTrace(p, c, std::move(samples), scaleSetting, out);
}

// The files of a channel's window. The interval query checks the connection
// itself; only when that check fails is the connection made again and the
// query repeated.
std::vector<DataSegment> QuerySegments(Pass& p, const ChannelEntry& e) {
    std::vector<DataSegment> segments;
    Stopwatch sw(p.Timing(&PassTimings::catalogue));
    CWaveDatabase& database = p.session.state().database;
    const double from = p.window.start, to = p.window.start + p.nsec;
    if (database.QueryInterval(e.name, e.ch, e.lcode, from, to, segments) == db::kProbeFailed) {
        if (EnsureConnected(p.session))
            database.QueryInterval(e.name, e.ch, e.lcode, from, to, segments);
        else
            ++p.session.state().failedQuestions;
    }
    return segments;
}

// Steps 17-21 of a channel: read, draw, event marks. Returns false when the
// read found nothing (the channel then gets no label).
bool ReadAndDraw(Pass& p, const Channel& c, double latestTime, ChannelOutcome& out) {
    const ChannelEntry& e = c.entry;
    std::vector<DataSegment> segments;
    try {
        Debug(p, "Trying to read " + ChannelCodes(e));
        const long long failedBefore = FailedQuestions(p.session);
        segments = QuerySegments(p, e);
        if (FailedQuestions(p.session) != failedBefore) {
            // The catalogue did not answer: nothing is known of the files.
            out.statusText = CatalogueFailedText(e.name, e.ch, e.lcode);
            out.catalogueFailed = true;
            DrawCentredText(p, c.index, out.statusText);
            return false;
        }
        const bool catalogued = !segments.empty();
        ChannelSamples samples;
        {
            Stopwatch sw(p.Timing(&PassTimings::read));
            samples = OpenSegments(p, c, segments);
        }
        if (segments.empty() && catalogued) {
            // The catalogue names files for the window, but none could be read.
            const std::string text = NoFileAccessText(e.name, e.ch, e.lcode);
            Debug(p, text);
            DrawCentredText(p, c.index, text);
            out.statusText = text;
            return false;
        }
        if (segments.empty()) {
            CalendarFields t;
            CalendarFromEpoch(latestTime, t.year, t.month, t.day, t.hour, t.minute, t.seconds);
            const std::string text = FutureText(e.name, e.ch, e.lcode, t);
            Debug(p, text);
            DrawCentredText(p, c.index, text);
            out.statusText = text;
            return false;
        }
        Debug(p, "Read data " + SpanText(e, p.window.start, p.window.start + p.nsec));
        const ScaleSetting scaleSetting =
            ParseScaleSetting(ScaleTextFor(e.scale, p.settings.Text(keys::Scale)));
        if (!samples.layout.joinable) {
            Debug(p, "Overlay (or gap) found (" + ChannelCodes(e) + ")");
            out.piecewise = true;
            DrawPiecewise(p, c, segments, std::move(samples), scaleSetting, out);
        } else {
            DrawWindow(p, c, segments, std::move(samples), scaleSetting, out);
        }
        out.traced = true;
        std::vector<double> events;
        {
            Stopwatch sw(p.Timing(&PassTimings::catalogue));
            events = EventTimes(p.session, e.name, p.window.start, p.window.end);
        }
        // The health texts drawn after the pass must leave the marks visible.
        for (const double t : events)
            if (std::isfinite(t) && t >= p.window.start && t <= p.window.end)
                out.eventColumns.push_back(EventMarkColumn(
                    t, p.window.start, p.window.end, p.canvas.layout().x0, p.canvas.layout().x1));
        OnCanvas(
            p, [i = c.index, from = p.window.start, to = p.window.end, events = std::move(events)](
                   TraceCanvas& canvas) { canvas.DrawEventMarks(i, from, to, events); });
    } catch (...) {
        segments.clear();
        out.failed = true;
        WriteLog(UnhandledExceptionLine(e, p.window.start, p.window.start + p.nsec));
    }
    return true;
}

// Steps 11-24 for channel i.
void DrawChannel(Pass& p, int i, const LatestTimeTable& latest, RedrawResult& result) {
    result.channels.emplace_back();
    ChannelOutcome& out = result.channels.back();
    Channel c;
    c.index = i;
    c.entry = ReadChannel(p.settings, i);
    const ChannelEntry& e = c.entry;
    out.name = e.name;
    out.ch = e.ch;
    out.lcode = e.lcode;
    OnCanvas(p, [i](TraceCanvas& canvas) { canvas.DrawBand(i); });
    RateLookup rl;
    const long long failedBefore = FailedQuestions(p.session);
    {
        Stopwatch sw(p.Timing(&PassTimings::catalogue));
        rl = LookupSampleRate(p.session, e.name, e.ch, e.lcode);
    }
    Debug(p, "Read SpS from SITECHAN (" + ChannelCodes(e) + ")");
    if (FailedQuestions(p.session) != failedBefore) {
        // Not "not described": whether it is described is not known.
        out.statusText = CatalogueFailedText(e.name, e.ch, e.lcode);
        out.catalogueFailed = true;
        DrawCentredText(p, i, out.statusText);
        return;
    }
    if (rl.rate == 0) {
        out.statusText = NotDescribedText(e.name, e.ch, e.lcode);
        DrawCentredText(p, i, out.statusText);
        return;
    }
    out.described = true;
    bool noCatalogueData = false;
    c.rate = rl.rate;
    if (c.rate == -1) {
        noCatalogueData = true;
        c.rate = 0;
    }
    if (p.window.end == 0) return;  // no channel has any data and no shift

    result.titleSet = true;
    result.titleStart = p.window.start;
    result.titleLength = p.nsec;
    c.filter = ParseFilter(e.filter, c.rate);
    RefuseUnusableFilter(p, c);
    // A window of more samples than a segment can count comes from a rate
    // the catalogue got wrong; it could be neither held nor drawn.
    const double windowSamples = c.rate * p.nsec;
    const bool usableRate = c.rate > 0 && windowSamples <= static_cast<double>(INT32_MAX);
    c.samplesInWindow = usableRate ? static_cast<long long>(windowSamples) : 0;
    out.usableData = usableRate && !noCatalogueData;

    bool lagging = false;
    const double latestTime = latest[static_cast<size_t>(i)];
    if (!usableRate) {
        // Described, but the catalogue gives no usable rate: nothing can be
        // placed in the window, whatever the newest data time says.
        out.statusText = NoDataText(e.name, e.ch, e.lcode);
        DrawCentredText(p, i, out.statusText);
        lagging = true;
    } else if (p.window.start > latestTime) {
        out.statusText = LagText(p.window.end, latestTime, noCatalogueData, e.name, e.ch, e.lcode);
        DrawCentredText(p, i, out.statusText);
        lagging = true;
    } else if (!ReadAndDraw(p, c, latestTime, out)) {
        return;  // data in the future: no label, no marks
    }

    const bool ratesDiffer = !rl.rateMatch;
    OnCanvas(p, [i, name = Q(e.name), ch = Q(e.ch), lcode = Q(e.lcode),
                 rate = noCatalogueData ? rl.sitechanRate : c.rate, filter = Q(e.filter), lagging,
                 ratesDiffer, outcome = &out](TraceCanvas& canvas) {
        // result.channels is reserved: the address stays
        outcome->labelWidth =
            canvas.DrawLabel(i, name, ch, lcode, rate, filter, lagging, ratesDiffer);
    });
    if (ratesDiffer && !noCatalogueData) WriteLog(RatesDifferLine(e));
    OnCanvas(p, [i, from = p.window.start, length = p.nsec](TraceCanvas& canvas) {
        canvas.DrawTimeMarks(i, from, length);
    });
    out.labelled = true;
    out.lagging = lagging;
}

// The health of every channel against UTC now, and what the picture says of it where it is
// otherwise empty: the late text beside a late channel's trace, the stall line when no channel
// with data is ok.
void JudgeHealth(RedrawResult& result, const Pass& p, const BandLayout& layout, const QFont& font) {
    std::vector<ChannelHealth> healths;
    HealthOverlayInput overlay;
    for (ChannelOutcome& out : result.channels) {
        const int i = static_cast<int>(&out - result.channels.data());
        ChannelFindings f;
        f.described = out.described;
        f.usableData = out.usableData;
        f.newest = result.latestTimes[static_cast<size_t>(i)];
        f.failed = out.failed;
        f.catalogueFailed = out.catalogueFailed;
        out.health = EvaluateHealth(f, p.window.start, result.utcNow, result.lateThreshold);
        // A channel the catalogue did not answer for tells nothing of the feed.
        if (!out.catalogueFailed) healths.push_back(out.health);
        HealthBand band;
        band.index = i;
        band.labelWidth = out.labelWidth;
        band.statusText = Q(out.statusText);
        band.eventColumns = out.eventColumns;
        band.traceEndX = out.traced ? TraceEndColumn(layout, p.window.start, p.nsec, f.newest) : -1;
        if (out.health.state == HealthState::Late) band.lateText = Q(LateText(*out.health.latency));
        overlay.bands.push_back(std::move(band));
    }
    result.stalled = FeedStalled(healths);
    if (result.stalled) overlay.stallText = Q(StallText(result.latestMax, result.utcNow));
    const HealthOverlayResult drawn = DrawHealthOverlay(result.image, layout, font, overlay);
    for (std::size_t k = 0; k < result.channels.size() && k < drawn.late.size(); ++k)
        if (drawn.late[k]) result.channels[k].lateText = overlay.bands[k].lateText.toStdString();
}

}  // namespace

std::optional<RedrawResult> RunRedrawPass(ViewerSession& session, QSize drawingSize,
                                          std::atomic<bool>& redrawRequested,
                                          const RedrawOptions& options) {
    PassTimings* timings = options.timings;
    Stopwatch total(TimingField(timings, &PassTimings::total));
    redrawRequested = false;
    session.state().reconnectFailed = false;
    try {
        // One consistent view of the settings for the whole pass.
        const Profile settings = Profile::Load(session.settingsPath());
        int channels = settings.Int(keys::ChannelCount);
        const int nsec = settings.Int(keys::WindowSeconds);
        const int mode = settings.Int(keys::Mode);
        if (nsec < 1 || channels < 1) return std::nullopt;
        WriteLog("", true);
        const int width = drawingSize.width(), height = drawingSize.height();
        if (width <= 0 || height <= 0) return std::nullopt;
        // The latest-time table has one entry per channel; further ones are not shown.
        if (channels > keys::kMaxChannels) {
            if (session.state().cutChannelCount != channels)
                WriteLog(ChannelCountCutLine(channels, keys::kMaxChannels));
            session.state().cutChannelCount = channels;
            channels = keys::kMaxChannels;
        }

        const QFont font = MakeDisplayFont(Q(session.fontName), session.fontSize);
        TraceCanvas canvas(width, height, channels, font);
        canvas.DrawFrame();

        RedrawResult result;
        const int workers = options.threads > 1 ? options.threads : 0;
        // One window per worker: the next channel is read into the window a
        // worker gives back, while the other worker goes on. Reading a window
        // from cached files takes a fraction of filtering it, so a window read
        // ahead would save little and cost a third window of memory.
        SampleBufferPool buffers(workers > 0 ? static_cast<std::size_t>(workers) : 1);
        DrawQueue queue(canvas, TimingField(timings, &PassTimings::draw));
        // Declared after the canvas, the buffers and the queue: the workers
        // finish and join before the objects their tasks use go away.
        WorkerPool pool(workers);
        Pass p{session,
               settings,
               canvas,
               timings,
               {},
               nsec,
               LogIsDebug(),
               LogWarningsOn(),
               options.reducePerColumn,
               workers > 0 ? &pool : nullptr,
               buffers,
               queue,
               {}};
        double latestMax;
        {
            Stopwatch sw(p.Timing(&PassTimings::catalogue));
            latestMax = ScanLatestTimes(session, settings, channels, result.latestTimes);
        }
        result.utcNow = UtcNow();
        result.latestMax = latestMax;
        result.lateThreshold = settings.Int(keys::LateSeconds);
        p.window = ComputeWindow(latestMax, result.utcNow, mode, settings.Int(keys::TShift), nsec);
        result.windowStart = p.window.start;
        result.windowEnd = p.window.end;
        result.drawingWidth = width;
        result.drawingHeight = height;
        Debug(p, "Drawing started...");

        result.channels.reserve(static_cast<size_t>(channels));
        for (int i = 0; i < channels; ++i) {
            // Checked between channels only: a channel is always finished, so
            // its lines in the log are whole.
            if (options.stopRequested != nullptr && options.stopRequested->load()) {
                result.stopped = true;
                break;
            }
            DrawChannel(p, i, result.latestTimes, result);
            if (options.channelDone) options.channelDone(i);
        }
        queue.DrawAll();
        const BandLayout layout = canvas.layout();
        result.image = canvas.TakeImage();
        JudgeHealth(result, p, layout, font);
        return result;
    } catch (...) {
        // Only allocation failures get here; the window keeps its picture.
        return std::nullopt;
    }
}

}  // namespace kvt::viewer
