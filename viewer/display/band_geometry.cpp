/*
 * Cuts the drawing area into channel bands: Make fixes one shared band height, and BandOf stacks
 * band i above i earlier bands, one spacer row apart.
 */
#include "viewer/display/band_geometry.h"

#include <cmath>

namespace kvt::viewer {

BandLayout BandLayout::Make(int width, int height, int channels) noexcept {
    BandLayout l;
    l.width = width;
    l.height = height;
    l.channels = channels;
    l.bandHeight = channels >= 1 ? (height - channels - 1) / channels : 0;
    l.x0 = 1;
    l.x1 = width - 1;
    return l;
}

Band BandLayout::BandOf(int i) const noexcept {
    Band b;
    b.index = i;
    // Example: H=100, N=3 gives R=32; band 1 has lo=34, hi=66, topRow=33, bottomRow=65.
    b.lo = bandHeight * i + i + 1;
    b.hi = b.lo + bandHeight;
    b.topRow = height - b.hi - 1;
    b.bottomRow = height - b.lo - 1;
    return b;
}

}  // namespace kvt::viewer
