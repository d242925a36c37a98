// The health overlay on rendered pictures at the two wall sizes: a late channel's text lies
// right of its trace end and inside its band, the stall line over the top band, and neither
// covers a label or a status text.
#include "viewer/render/health_overlay.h"
#include "viewer/render/trace_canvas.h"

#include <QDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <vector>

namespace kvt::viewer {
namespace {

constexpr QRgb kRed = 0xffff0000;

class HealthOverlayTest : public ::testing::TestWithParam<QSize> {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test_health_overlay";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
};

// Red pixels of the image inside box (x0..x1, y0..y1 inclusive).
int RedPixels(const QImage& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x)
            n += image.pixel(x, y) == kRed;
    return n;
}

TEST_P(HealthOverlayTest, LateTextsRightOfTheTraceEndAndTheStallLineOverTheTopBand) {
    const QSize size = GetParam();
    const int channels = 12;
    const QFont font = MakeDisplayFont(QStringLiteral("Courier new"), 14);
    TraceCanvas canvas(size.width(), size.height(), channels, font);
    canvas.DrawFrame();
    const BandLayout& layout = canvas.layout();
    HealthOverlayInput input;
    std::vector<int> traceEnds;
    for (int i = 0; i < channels; ++i) {
        canvas.DrawBand(i);
        // A trace from the left to a column that moves right with the channel.
        const int end = layout.x0 + (layout.x1 - layout.x0) * (i + 1) / (channels + 1);
        traceEnds.push_back(end);
        const Band b = layout.BandOf(i);
        std::vector<PathPoint> path;
        for (int x = layout.x0; x <= end; x += 3)
            path.push_back({x, (b.topRow + b.bottomRow) / 2 + (x / 3 % 2 ? 5 : -5), path.empty()});
        canvas.DrawPath(path);
        HealthBand band;
        band.index = i;
        band.labelWidth = canvas.DrawTextAt(3, layout.height - b.hi + 1,
                                            QStringLiteral(" ARU  ::BHZ  ::??  20.00 "), Qt::black);
        band.traceEndX = end;
        band.lateText = QStringLiteral("Отставание данных 00:%1:30").arg(10 + i);
        input.bands.push_back(band);
    }
    input.stallText = QStringLiteral(
        "Нет новых данных: последние в базе 12:30:00 08/12/2026 UTC, 00:12:30 назад");
    QImage image = canvas.TakeImage();
    const QImage before = image;
    const HealthOverlayResult placed = DrawHealthOverlay(image, layout, font, input);
    image.save(QDir::temp().filePath(
        QStringLiteral("kvt-health-overlay-%1x%2.png").arg(size.width()).arg(size.height())));

    ASSERT_EQ(placed.late.size(), static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(placed.late[i].has_value());
        const PixelBox box = placed.late[i]->box;
        const Band b = layout.BandOf(i);
        EXPECT_GT(box.y, b.topRow);
        EXPECT_LT(box.bottom(), b.bottomRow);
        // Red text, all of it inside the box; nothing red elsewhere in the band but the stall line.
        const int red = RedPixels(image, box.x, box.y, box.right() - 1, box.bottom() - 1);
        EXPECT_GT(red, 50);
        const int all = RedPixels(image, 0, b.topRow, layout.width - 1, b.bottomRow);
        if (i < channels - 1) EXPECT_EQ(red, all);
        // Right of the trace end where there is room, otherwise at the band's right end.
        if (traceEnds[i] + box.width + 40 < layout.x1)
            EXPECT_GT(box.x, traceEnds[i]);
        else
            EXPECT_GT(box.right(), layout.x1 - 20);
        // The label is untouched.
        const PixelBox label = LabelBox(layout, i, input.bands[i].labelWidth, 14);
        for (int y = label.y; y < label.bottom(); ++y)
            for (int x = label.x; x < label.right(); ++x)
                ASSERT_EQ(image.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        // Large enough to read across the room: larger than the display font.
        EXPECT_GT(placed.late[i]->fontHeight, 14);
    }
    ASSERT_TRUE(placed.stall.has_value());
    EXPECT_FALSE(placed.stall->clipped);
    const Band top = layout.BandOf(channels - 1);
    EXPECT_GT(placed.stall->box.y, top.topRow);
    EXPECT_LT(placed.stall->box.bottom(), top.bottomRow);
    EXPECT_FALSE(placed.stall->box.Overlaps(placed.late[channels - 1]->box));
    EXPECT_GE(placed.stall->fontHeight, size.height() / 60);
    EXPECT_GT(RedPixels(image, placed.stall->box.x, placed.stall->box.y,
                        placed.stall->box.right() - 1, placed.stall->box.bottom() - 1),
              500);
}

INSTANTIATE_TEST_SUITE_P(WallSizes, HealthOverlayTest,
                         ::testing::Values(QSize(1600, 1000), QSize(3840, 2160)));

}  // namespace
}  // namespace kvt::viewer
