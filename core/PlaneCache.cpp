/*
 * Each slot's channel indexes one entry, which pairs a plane with the source it was made from and
 * whether it is currently inverted. A request first matches the source, then settles inversion, so
 * inversion is kept out of the source comparison.
 */
#include "core/PlaneCache.h"

#include "core/TextureProcessor.h"

bool PlaneCache::Source::operator==(const Source &other) const
{
    return imageKey == other.imageKey && component == other.component && slot == other.slot && size == other.size;
}

const QImage &PlaneCache::plane(const ChannelState &slot, const QSize &size)
{
    Entry &entry = m_entries[size_t(slot.channel)];
    const Source source = sourceOf(slot, size);
    if (entry.plane.isNull() || !(entry.source == source)) {
        if (const Entry *holder = holderOf(source)) {
            // The copy brings the holder's inverted flag along with its pixels, so the check below
            // still flips correctly when the two slots differ in inversion.
            entry = Entry(*holder);
        } else {
            ChannelState upright = slot;
            upright.inverted = false;
            entry = {source, false, TextureProcessor::getImageFromChannelData(upright, size)};
        }
    }
    if (entry.inverted != slot.inverted) {
        TextureProcessor::invertPlane(entry.plane);
        entry.inverted = slot.inverted;
    }
    return entry.plane;
}

// An empty slot's plane depends on its own channel (the fill); a loaded slot's plane only
// on the image and component, whichever slot holds them.
PlaneCache::Source PlaneCache::sourceOf(const ChannelState &slot, const QSize &size)
{
    Source source;
    source.size = size;
    // The fields left at their defaults keep irrelevant changes from forcing a rebuild: an empty
    // slot ignores its component, a loaded one its channel.
    if (!slot.hasTexture || slot.image.isNull()) {
        source.slot = slot.channel;
        return source;
    }
    source.imageKey = slot.image.cacheKey();
    source.component = slot.sourceChannel;
    return source;
}

const PlaneCache::Entry *PlaneCache::holderOf(const Source &source) const
{
    for (const Entry &entry : m_entries) {
        if (!entry.plane.isNull() && entry.source == source)
            return &entry;
    }
    return nullptr;
}
