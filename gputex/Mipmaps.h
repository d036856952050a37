#pragma once

#include "gputex/GpuTextureOptions.h"

#include <QImage>
#include <QList>

// The mipmap chain of a packed texture, down to 1 x 1, each level max(1, side >> i). The
// channels are data, not colour: each is filtered on its own, with no gamma and no alpha
// weighting. Levels are filtered from the one above kept unrounded, so rounding does not
// pile up down the chain.
//   box     the area mean: at even sides exactly the mean of each 2 x 2, at odd sides each
//           pixel's share by area, which keeps each channel's mean;
//   kaiser  a Kaiser-windowed sinc, sharper; the edge mode says what lies past the border
//           (clamp repeats the edge pixel, wrap takes the opposite side, for tiling maps).
// With an alpha reference, each level's alpha is scaled so that the fraction of alpha at or
// above it stays as near that of level 0 as a scale can bring it (alpha-tested foliage keeps
// its coverage), by the scale nearest 1 that does: alpha already right is left as filtered.
class Mipmaps
{
public:
    Mipmaps() = delete;

    // `top` is Format_RGBA8888 or Format_RGBA64; the levels are in its format, `top` first.
    // Throws std::bad_alloc where memory runs out.
    static QList<QImage> build(const QImage &top, const GpuTextureOptions &options);
    // The fraction of pixels of `level` whose alpha is at least `reference` (of 255).
    static double alphaCoverage(const QImage &level, int reference);
};
