#pragma once

#include "core/ChannelState.h"

#include <QImage>
#include <QSize>

#include <array>

// Keeps each slot's plane at one size, exactly as TextureProcessor::getImageFromChannelData
// makes it, and rebuilds it only when what it depends on changes: the slot's source image,
// its component, its inversion or the size. Inversion is the last step of a plane, so a
// change of inversion alone flips the kept plane; a plane another slot already holds (after
// a swap) is taken over instead of being rebuilt.
class PlaneCache
{
public:
    // The slot's plane at `size`. Its cacheKey() changes whenever its pixels do.
    const QImage &plane(const ChannelState &slot, const QSize &size);

private:
    struct Source {
        qint64 imageKey = 0; // 0: an empty slot, filled by its own channel
        TextureChannel component = TextureChannel::Red;
        TextureChannel slot = TextureChannel::Red;
        QSize size;

        bool operator==(const Source &other) const;
    };

    struct Entry {
        Source source;
        bool inverted = false;
        QImage plane;
    };

    static Source sourceOf(const ChannelState &slot, const QSize &size);
    const Entry *holderOf(const Source &source) const;

    std::array<Entry, 4> m_entries;
};
