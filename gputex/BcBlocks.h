#pragma once

#include <QByteArray>
#include <QImage>

#include <array>
#include <functional>

// The 4x4 blocks of an 8-bit RGBA level, shared out over the cores. A block that reaches
// past the level's edge repeats its last row and column, so the padding pulls no endpoint
// away from the pixels that are shown.
namespace BcBlocks {

using Pixels = std::array<uchar, 64>; // 16 pixels, R, G, B, A each, row by row

// Runs encode(pixels, out) for every block of `level` (Format_RGBA8888), writing
// `blockBytes` for each into the result, blocks row by row.
QByteArray encode(const QImage &level, int blockBytes, const std::function<void(const Pixels &, uchar *)> &encodeBlock);

} // namespace BcBlocks
