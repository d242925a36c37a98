#pragma once
// What the monitor adds to a finished picture about channel health: the red latency text of
// every late channel, right of where its trace ends, and the stall line over the top band when
// the whole feed has stopped. Drawn after the pass, only where the picture shows nothing else:
// labels, status texts and event marks are never covered. Texts stand on white boxes, in red, in a
// bold face of the display font sized to the band (so they read from across the room).

#include "viewer/display/band_geometry.h"
#include "viewer/display/health_marks.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace kvt::viewer {

//! One band as the overlay needs it.
struct HealthBand {
    int index = 0;       //!< channel index
    int labelWidth = 0;  //!< pixels of the label texts drawn at the band's top left (0: none)
    QString statusText;  //!< the centred status text drawn in the band (empty: none)
    int traceEndX = -1;  //!< image column where the trace ends (below 1: no trace)
    std::vector<int> eventColumns;  //!< columns of the band's event marks (2 pixels: x - 1, x)
    QString lateText;               //!< text for a late channel (empty: the channel is not late)
};

struct HealthOverlayInput {
    std::vector<HealthBand> bands;
    QString stallText;  //!< empty: the feed runs
};

//! Where the overlay put its texts.
struct HealthOverlayResult {
    std::vector<std::optional<TextPlacement>> late;  //!< per entry of bands
    std::optional<TextPlacement> stall;
};

//! Draws the overlay into image (RGB32, the picture of layout) and returns where. font: the
//! display font the picture's labels use (it measures them).
HealthOverlayResult DrawHealthOverlay(QImage& image, const BandLayout& layout,
                                      const QFont& displayFont, const HealthOverlayInput& input);

}  // namespace kvt::viewer
