/*
 * Draws late-channel texts and the feed-stall line onto a finished picture, each where no label,
 * status text, event mark or earlier overlay text sits. For each band, DrawHealthOverlay gathers
 * those obstacle boxes and lets PlaceLateText choose a position and font height from widths
 * measured in bold faces cached by AddedFonts. The obstacles and placed late text of band channels
 * - 1 then bound where PlaceStallText may put the stall line.
 */
#include "viewer/render/health_overlay.h"

#include "viewer/render/trace_canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <map>

namespace kvt::viewer {
namespace {

// Bold faces of the display font by cell height, made once per picture.
class AddedFonts {
public:
    // device_ is held by reference, so the image must outlive this object; measuring against it
    // gives widths for the image's resolution.
    explicit AddedFonts(const QFont& display, const QImage& device)
        : face_(display.family()), device_(device) {}
    // Each height's bold face is made once and reused for every later width query and draw at that
    // height.
    const QFont& At(int height) {
        auto it = fonts_.find(height);
        if (it == fonts_.end()) {
            QFont f = MakeDisplayFont(face_, height);
            f.setBold(true);
            it = fonts_.emplace(height, f).first;
        }
        return it->second;
    }
    int Width(const QString& text, int height) {
        return QFontMetrics(At(height), &device_).horizontalAdvance(text);
    }

private:
    QString face_;
    const QImage& device_;
    std::map<int, QFont> fonts_;
};

void DrawBoxedText(QImage& image, const TextPlacement& at, const QString& text, const QFont& font,
                   int padding, bool frame) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    const QRect box(at.box.x, at.box.y, at.box.width, at.box.height);
    p.fillRect(box, colours::kBackground);
    if (frame) {
        p.setPen(colours::kStatusText);
        // The outline is pulled in one pixel on the right and bottom so the pen stays inside the
        // box the fill just cleared.
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    // Clipping only the sides cuts text that is too wide at the padding instead of letting it
    // spill over the picture.
    p.setClipRect(box.adjusted(padding, 0, -padding, 0));
    p.setFont(font);
    p.setPen(colours::kStatusText);
    p.drawText(at.box.x + padding, at.box.y + padding + QFontMetrics(font, &image).ascent(), text);
}

}  // namespace

HealthOverlayResult DrawHealthOverlay(QImage& image, const BandLayout& layout,
                                      const QFont& displayFont, const HealthOverlayInput& input) {
    HealthOverlayResult result;
    // A null image or no channels returns an empty result: no late entries and no stall placement.
    if (image.isNull() || layout.channels < 1) return result;
    const QFontMetrics display(displayFont, &image);
    const int line = display.height();
    AddedFonts fonts(displayFont, image);
    std::vector<PixelBox> topObstacles;  // what the stall line must leave alone

    for (const HealthBand& band : input.bands) {
        std::vector<PixelBox> obstacles;
        if (band.labelWidth > 0)
            obstacles.push_back(LabelBox(layout, band.index, band.labelWidth, line));
        if (!band.statusText.isEmpty())
            obstacles.push_back(CentredTextBox(layout, band.index,
                                               display.horizontalAdvance(band.statusText), line));
        for (const int x : band.eventColumns)
            obstacles.push_back(EventMarkBox(layout, band.index, x));
        std::optional<TextPlacement> placed;
        if (!band.lateText.isEmpty()) {
            TextRequest request = LateTextHeights(layout.bandHeight, line);
            request.widthAt = [&](int h) { return fonts.Width(band.lateText, h); };
            placed = PlaceLateText(layout, band.index, band.traceEndX, request, obstacles);
            if (placed)
                DrawBoxedText(image, *placed, band.lateText, fonts.At(placed->fontHeight),
                              request.padding, false);
        }
        // If no band has index channels - 1, topObstacles stays empty and the stall line is placed
        // against nothing.
        if (band.index == layout.channels - 1) {
            topObstacles = obstacles;
            if (placed) topObstacles.push_back(placed->box);
        }
        // One entry per band in input order, empty when the band has no late text or no place was
        // found.
        result.late.push_back(placed);
    }

    if (!input.stallText.isEmpty()) {
        TextRequest request = StallTextHeights(layout, line);
        request.widthAt = [&](int h) { return fonts.Width(input.stallText, h); };
        result.stall = PlaceStallText(layout, request, topObstacles);
        // Unlike late texts, the stall box gets a frame.
        if (result.stall)
            DrawBoxedText(image, *result.stall, input.stallText, fonts.At(result.stall->fontHeight),
                          request.padding, true);
    }
    return result;
}

}  // namespace kvt::viewer
