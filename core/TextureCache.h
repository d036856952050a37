#pragma once

#include "core/ChannelState.h"
#include "core/PlaneCache.h"

#include <QImage>
#include <QSize>

#include <array>

// What the window shows and exports, kept between edits: each slot's plane at the output
// size and at the thumbnail size, and the packed texture interleaved from those planes.
// Everything equals what TextureProcessor computes from the slots afresh; only what an edit
// touched is computed again.
class TextureCache
{
public:
    using Slots = std::array<const ChannelState *, 4>;
    using Planes = std::array<const QImage *, 4>;

    static constexpr int kThumbnailSide = 64;

    // The slots' planes at `size`, in the order red, green, blue, alpha.
    Planes planes(const Slots &states, const QSize &size);
    // The slot's 64 x 64 thumbnail plane.
    const QImage &thumbnail(const ChannelState &slot);
    // TextureProcessor::buildPackedTexture of the slots.
    const QImage &packedTexture(const Slots &states, const QSize &size, bool useAlpha);

private:
    PlaneCache m_planes;
    PlaneCache m_thumbnails;
    QImage m_packed;
    std::array<qint64, 4> m_packedFrom = {}; // the planes m_packed was interleaved from
};
