#pragma once

#include "core/ChannelState.h"
#include "core/SlotPlanes.h"

#include <QImage>
#include <QSize>

#include <array>

// Interleaves the four states' planes into one texture, red, green, blue, alpha: the one
// composition of every packed texture and of the preview's picture.
class Interleaver
{
public:
    Interleaver() = delete;

    using Slots = std::array<const ChannelState *, 4>;
    using Windows = std::array<SlotWindow, 4>;

    // The states packed at `size`: Format_RGBA8888 with alpha, else Format_RGB888. Sources
    // already at `size` are read in place, without a full-size plane. Null when memory runs out.
    static QImage packed8(const Slots &states, const QSize &size, bool useAlpha);
    // Rows [y0, y1) of packed8() from windows of the sources' rows, as an image y1 - y0 rows high.
    static QImage packedRows8(const Windows &windows, const QSize &size, bool useAlpha, int y0, int y1);
    // The same at 16 bits: Format_RGBA64 with alpha, else Format_RGBX64 (alpha 65535).
    static QImage packed16(const Slots &states, const QSize &size, bool useAlpha);
    // Rows [y0, y1) of packed16() from windows of the sources' rows, as an image y1 - y0 rows high.
    static QImage packedRows16(const Windows &windows, const QSize &size, bool useAlpha, int y0, int y1);
    // Writes the planes' bytes, interleaved in the order red, green, blue, alpha, into every
    // pixel of `packed` (Format_RGBA8888, or Format_RGB888, which leaves the alpha plane
    // unused). All planes are Format_Grayscale8 at `packed`'s size.
    static void interleavePlanes(const std::array<const QImage *, 4> &planes, QImage &packed);
};
