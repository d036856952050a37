#include "core/TextureCache.h"

#include "base/ImageAllocator.h"
#include "core/TextureProcessor.h"

#include <algorithm>

TextureCache::Planes TextureCache::planes(const Slots &states, const QSize &size)
{
    Planes planes;
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = &m_planes.plane(*states[i], size);
    return planes;
}

const QImage &TextureCache::thumbnail(const ChannelState &slot)
{
    return m_thumbnails.plane(slot, QSize(kThumbnailSide, kThumbnailSide));
}

const QImage &TextureCache::packedTexture(const Slots &states, const QSize &size, bool useAlpha)
{
    const Planes source = planes(states, size);
    // An RGB texture does not read the alpha plane.
    const std::array<qint64, 4> keys = {source[0]->cacheKey(), source[1]->cacheKey(), source[2]->cacheKey(),
                                        useAlpha ? source[3]->cacheKey() : 0};
    const QImage::Format format = useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    if (m_packed.size() == size && m_packed.format() == format && keys == m_packedFrom)
        return m_packed;
    if (m_packed.size() != size || m_packed.format() != format) {
        m_packed = QImage(); // let the old pixels go before the new ones are taken
        m_packed = ImageAllocator::allocate(size, format);
        TextureProcessor::stampDensity(m_packed);
    }
    // Out of memory: no texture (the export then fails with its reason) rather than a crash.
    const bool planesMissing = std::any_of(source.begin(), source.end(), [](const QImage *p) { return p->isNull(); });
    if (m_packed.isNull() || planesMissing) {
        m_packed = QImage();
        return m_packed;
    }
    TextureProcessor::interleavePlanes(source, m_packed);
    m_packedFrom = keys;
    return m_packed;
}
