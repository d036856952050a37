/*
 * Gathers the operations on whole textures, mostly as thin calls: SlotPlanes yields a slot's
 * plane, Interleaver merges four of them, and the two pack functions stamp the density on the
 * result. Nothing is kept between calls. When an image cannot be had, a null one is returned, so
 * callers check for that before using the pixels.
 */
#include "core/TextureProcessor.h"

#include "base/ImageAllocator.h"
#include "base/MemoryBudget.h"
#include "core/ComponentReader.h"
#include "core/Interleaver.h"
#include "core/SlotPlanes.h"

QImage TextureProcessor::flatImage16(quint16 value)
{
    return ComponentReader::flatPlane16(QSize(1, 1), value);
}

bool TextureProcessor::hasSixteenBits(const QImage &image)
{
    return ComponentReader::isSixteenBitFormat(image.format());
}

QImage TextureProcessor::getPlane16(const ChannelState &state, const QSize &size)
{
    return SlotPlanes::plane16(state, size);
}

qint64 TextureProcessor::scalingBytes16(const QSize &source, const QSize &output)
{
    constexpr int kPlaneBytes = 1 + 2; // the 8-bit plane and its 16-bit copy
    // Equal sizes need no scaling, so nothing extra is counted. Otherwise the cost follows the
    // source and not the output: a 4096 x 4096 source at 3 bytes a pixel takes about 48 MiB,
    // however small the texture is.
    return source == output ? 0 : MemoryBudget::imageBytes(source, kPlaneBytes);
}

QImage TextureProcessor::buildPackedTexture16(const ChannelState &red, const ChannelState &green,
                                              const ChannelState &blue, const ChannelState &alpha,
                                              const QSize &size, bool useAlpha)
{
    QImage packed = Interleaver::packed16({&red, &green, &blue, &alpha}, size, useAlpha);
    if (!packed.isNull())
        stampDensity(packed);
    return packed;
}

void TextureProcessor::stampDensity(QImage &image)
{
    // Metadata only: the pixel values stay as they are.
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
}

QImage TextureProcessor::flatImage(uchar value)
{
    QImage image(1, 1, QImage::Format_Grayscale8);
    image.fill(value);
    return image;
}

bool TextureProcessor::isValidSourceImage(const QImage &image)
{
    return !image.isNull();
}

bool TextureProcessor::isSquareTexture(const QImage &image)
{
    // A null image passes too, as both its sides are 0, so this alone does not show that there is
    // an image.
    return image.width() == image.height();
}

QImage TextureProcessor::getImageFromChannelData(const ChannelState &state, const QSize &size)
{
    return SlotPlanes::plane8(state, size);
}

void TextureProcessor::invertPlane(QImage &plane)
{
    SlotPlanes::invertPlane(plane);
}

QImage TextureProcessor::buildIsolatedPreview(const ChannelState &state, const QSize &size)
{
    const QImage plane = getImageFromChannelData(state, size);
    QImage preview = ImageAllocator::allocate(size, QImage::Format_RGB888);
    if (plane.isNull() || preview.isNull())
        return QImage(); // out of memory
    // Feeding one plane to red, green and blue makes the preview gray. The fourth entry only fills
    // the array, as an RGB888 target does not read alpha.
    Interleaver::interleavePlanes({&plane, &plane, &plane, &plane}, preview);
    return preview;
}

QImage TextureProcessor::buildPackedTexture(const ChannelState &red, const ChannelState &green,
                                            const ChannelState &blue, const ChannelState &alpha,
                                            const QSize &size, bool useAlpha)
{
    QImage packed = Interleaver::packed8({&red, &green, &blue, &alpha}, size, useAlpha);
    if (!packed.isNull())
        stampDensity(packed);
    return packed;
}

void TextureProcessor::interleavePlanes(const std::array<const QImage *, 4> &planes, QImage &packed)
{
    Interleaver::interleavePlanes(planes, packed);
}
