#pragma once

#include "core/ChannelState.h"
#include "core/SlotPlanes.h"

#include <QImage>
#include <QSize>

#include <array>
#include <utility>

// Composes a packed texture a band of rows at a time from windows of its sources' rows:
// each band is exactly those rows of what TextureProcessor::buildPackedTexture() (or
// buildPackedTexture16() at 16 bits) gives for the whole sources, so a pack need hold no
// more of a source than the rows its band reads.
class StripComposer
{
public:
    StripComposer() = delete;

    // One slot's content for a band: its state and the window of its source's rows it holds.
    using Window = SlotWindow;

    // Whether a source of `source` size can go into a texture of `size` at `depth` band by
    // band (the toolkit's own scaling, where it is used, needs the whole plane).
    static bool streams(const QSize &source, const QSize &size, int depth);
    // The source rows [first, last) that the texture's rows [y0, y1) read, for a source of
    // `source` size packed at `size`.
    static std::pair<int, int> sourceRows(const QSize &source, const QSize &size, int y0, int y1);
    // The texture's rows [y0, y0 + count) at `size`: Format_RGBA8888 or Format_RGB888 at 8
    // bits, Format_RGBA64 or Format_RGBX64 at 16, as the whole texture. Null when memory runs out.
    static QImage packedRows(const std::array<Window, 4> &windows, const QSize &size, bool useAlpha, int depth,
                             int y0, int count);
};
