#pragma once
// One redraw pass: the whole picture of all channels drawn into a new image.
//
// Runs on the refresh thread. It reads the settings file once as a snapshot,
// asks the catalogue for every channel's newest data, reads and draws the
// window of each channel, and hands back the finished image with the values
// the window keeps (window start/end, drawing size, latest-time table).

#include "viewer/pass/catalogue_lookups.h"
#include "viewer/pass/pass_timings.h"
#include "viewer/pass/station_health.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvt::viewer {

class ViewerSession;

//! What the pass showed for one channel (for the log reader and for tests).
struct ChannelOutcome {
    std::string statusText;         //!< centred status text drawn in the band (empty: none)
    bool labelled = false;          //!< label, rate and time marks drawn
    bool lagging = false;           //!< label drawn in red: data lag or no data
    bool traced = false;            //!< samples were read and drawn
    bool piecewise = false;         //!< the segments did not join and were drawn one by one
    bool failed = false;            //!< the read or drawing raised an exception
    bool catalogueFailed = false;   //!< its catalogue questions failed (no connection)
    std::string name;               //!< NAME as read
    std::string ch;                 //!< CH as read
    std::string lcode;              //!< LCODE as read
    bool described = false;         //!< SITECHAN describes the channel
    bool usableData = false;        //!< catalogue data and a rate a window can be drawn with
    int labelWidth = 0;             //!< pixels of the label texts (0: no label)
    std::vector<int> eventColumns;  //!< image columns of the event marks drawn in the band
    ChannelHealth health;           //!< state and latency against UTC now
    std::string lateText;           //!< the late text drawn beside the trace (empty: none)
};

struct RedrawResult {
    double windowStart = 0;  //!< epoch s, left edge of the window
    double windowEnd = 0;    //!< epoch s, right edge of the window
    int drawingWidth = 0;    //!< pixels
    int drawingHeight = 0;   //!< pixels
    //! Window start and length (s) for the title; set when at least one
    //! channel got as far as its window (otherwise titleSet is false and the
    //! title keeps its previous values).
    bool titleSet = false;
    double titleStart = 0;                 //!< epoch s
    double titleLength = 0;                //!< s (NSEC#)
    LatestTimeTable latestTimes{};         //!< newest data time per channel (see LatestTimeTable)
    std::vector<ChannelOutcome> channels;  //!< one per channel drawn, in channel order
    double utcNow = 0;      //!< epoch s, whole seconds: the clock the health was judged by
    int lateThreshold = 0;  //!< SYSTEM LATE as read, s
    double latestMax = 0;   //!< newest data time of the whole catalogue, epoch s (0: none)
    bool stalled = false;   //!< every channel with data is late or worse: the stall line is drawn
    //! A stop request ended the pass before its last channel: channels holds
    //! those drawn, the picture is incomplete and is not to be shown.
    bool stopped = false;
    QImage image;  //!< the picture, drawingWidth x drawingHeight, RGB32
};

//! How a pass runs. The defaults are the monitor's own.
struct RedrawOptions {
    //! Adds the time spent in each kind of work here; null: no clock is read.
    PassTimings* timings = nullptr;
    //! Traces drawn through the per-column reduction (the same pixels as a
    //! line to every sample, at most four line operations per pixel column);
    //! false draws a line to every sample, the reference the bench and the
    //! tests compare with.
    bool reducePerColumn = true;
    //! With 2 or more, that many worker threads filter, scale and reduce the
    //! channels' samples while the pass's thread goes on with the catalogue,
    //! the files and the log (in the same order and with the same lines as
    //! with 1, which does all on the pass's thread); the picture is drawn on
    //! the pass's thread in the same order either way.
    int threads = 2;
    //! Set when the program is ending: the pass finishes the channel under
    //! way, asks nothing more of the catalogue or the files and returns with
    //! `stopped` set. Null: the pass always runs to its end.
    const std::atomic<bool>* stopRequested = nullptr;
    //! Called on the pass's thread once channel i (0-based) is done with the
    //! catalogue and its files (its drawing may still be queued). Null: none.
    std::function<void(int i)> channelDone;
};

//! Runs one pass for a drawing area of drawingSize pixels (the window's client
//! area less the status bar). Clears redrawRequested first. Returns nothing
//! when N# or NSEC# is below 1 or the area is empty: the window then keeps its
//! previous picture and values. N# above keys::kMaxChannels draws that many
//! channels; the log says so once per session and value. Never throws.
std::optional<RedrawResult> RunRedrawPass(ViewerSession& session, QSize drawingSize,
                                          std::atomic<bool>& redrawRequested,
                                          const RedrawOptions& options = {});

}  // namespace kvt::viewer
