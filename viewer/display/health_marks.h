#pragma once
// Where the monitor puts what it adds about channel health: the red latency
// text of a late channel, right of where its trace ends, and the line that
// says the whole feed has stalled, over the top band. Both go only where the
// picture has nothing else to say: never over a label, a status text or an
// event mark.
// Pure integer geometry; the caller measures texts and draws them.

#include "viewer/display/band_geometry.h"

#include <functional>
#include <optional>
#include <span>

namespace kvt::viewer {

//! A rectangle of image pixels: columns x .. x + width - 1, rows y .. y + height - 1.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int right() const noexcept { return x + width; }    //!< first column after the box
    int bottom() const noexcept { return y + height; }  //!< first row after the box
    bool empty() const noexcept { return width <= 0 || height <= 0; }
    //! True when both boxes share a pixel.
    bool Overlaps(const PixelBox& o) const noexcept;
    bool operator==(const PixelBox&) const = default;
};

//! Where an added text goes and how large its font is.
struct TextPlacement {
    PixelBox box;          //!< the text's white box (the text fills it less the padding)
    int fontHeight = 0;    //!< cell height of the font, pixels
    bool clipped = false;  //!< the text did not fit anywhere: drawn cut to the box
};

//! What is asked of a text: font heights from largest down to smallest are
//! tried until the text fits; widthAt(h) is the text's width at height h.
struct TextRequest {
    int largest = 0;                  //!< pixels
    int smallest = 0;                 //!< pixels
    std::function<int(int)> widthAt;  //!< pixels at a font height
    int padding = 0;                  //!< white pixels around the text on every side
};

//! Font heights of a late channel's text in a band of height bandHeight
//! (pixels) for a display font of fontHeight pixels: a third of the band,
//! at least the display font and at most three times it, never taller than
//! the band's inside.
TextRequest LateTextHeights(int bandHeight, int fontHeight);
//! Font heights of the stall line: half of the top band or a fifteenth of the
//! picture, whichever is less, down to the display font.
TextRequest StallTextHeights(const BandLayout& layout, int fontHeight);

//! Image column where a trace that ends at epoch time newest ends in the
//! window [windowStart, windowStart + windowLength): the column of that
//! time, kept within the trace columns.
int TraceEndColumn(const BandLayout& layout, double windowStart, double windowLength,
                   double newest) noexcept;

//! Box of the label texts of band i (label, rate and filter text drawn at
//! (3, H - hi + 1)) of labelWidth x lineHeight pixels.
PixelBox LabelBox(const BandLayout& layout, int i, int labelWidth, int lineHeight) noexcept;

//! Box of a centred status text of band i of textWidth x lineHeight pixels,
//! as the centred status text is placed.
PixelBox CentredTextBox(const BandLayout& layout, int i, int textWidth, int lineHeight) noexcept;

//! Box of an event mark at image column x of band i: the two columns x - 1 and x, the band's
//! full height (the mark itself stops short of the borders).
PixelBox EventMarkBox(const BandLayout& layout, int i, int x) noexcept;

//! The late text of band i, vertically centred in the band: starting a gap
//! right of traceEndX (the column where its trace ends; below x0: no trace)
//! when it fits there, otherwise at the band's right end. Obstacles (the
//! band's label and status text) are never covered. Nothing when no size of
//! the text fits beside them.
std::optional<TextPlacement> PlaceLateText(const BandLayout& layout, int i, int traceEndX,
                                           const TextRequest& text,
                                           std::span<const PixelBox> obstacles);

//! The stall line over the top band: as large as fits, centred in the widest
//! stretch of the band that no obstacle (label, status or late text of the
//! top band) takes. When even the smallest size does not fit, it is cut to
//! that stretch (clipped). Nothing when the picture has no band.
std::optional<TextPlacement> PlaceStallText(const BandLayout& layout, const TextRequest& text,
                                            std::span<const PixelBox> obstacles);

}  // namespace kvt::viewer
