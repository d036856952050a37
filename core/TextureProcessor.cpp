#include "core/TextureProcessor.h"

#include "base/ImageAllocator.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kComponentCount = 4;

bool isEmptySlot(const ChannelState &state)
{
    return !state.hasTexture || state.image.isNull();
}

// Rounds a 16-bit component to 8 bits the way the toolkit's conversions do.
inline uchar to8Bit(quint16 value)
{
    return static_cast<uchar>((value + 128) / 257);
}

// Runs `pick(row, x)` for every pixel of `source` and stores the byte in `plane`.
template <typename Pick>
void fillPlane(const QImage &source, QImage &plane, Pick pick)
{
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *out = plane.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = pick(in, x);
    }
}

template <typename Pixel>
const Pixel *pixels(const uchar *row)
{
    return reinterpret_cast<const Pixel *>(row);
}

void pickFromBytes(const QImage &source, QImage &plane, int bytesPerPixel, int offset)
{
    fillPlane(source, plane, [=](const uchar *row, int x) { return row[x * bytesPerPixel + offset]; });
}

void pickFromIndexed(const QImage &source, QImage &plane, int component)
{
    // Indices past the colour table convert to black: transparent when the table
    // has alpha, opaque when it has none.
    uchar lookup[256] = {};
    if (component == 3 && !source.hasAlphaChannel())
        std::fill(std::begin(lookup), std::end(lookup), uchar(255));
    const QList<QRgb> table = source.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        const QRgb c = table.at(i);
        const int values[kComponentCount] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
        lookup[i] = static_cast<uchar>(values[component]);
    }
    fillPlane(source, plane, [&lookup](const uchar *row, int x) { return lookup[row[x]]; });
}

// Reads the component straight from formats whose layout is known and whose
// conversion to RGBA8888 is exact per component; returns false for the rest.
bool pickDirectly(const QImage &source, QImage &plane, int component)
{
    const bool alpha = component == 3;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
        // Opaque formats: their conversion sets alpha to 255.
        if (alpha) {
            plane.fill(255);
            return true;
        }
        break;
    default:
        break;
    }
    switch (source.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32: {
        const int shift = alpha ? 24 : 16 - 8 * component;
        fillPlane(source, plane, [shift](const uchar *row, int x) {
            return static_cast<uchar>(pixels<quint32>(row)[x] >> shift);
        });
        return true;
    }
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        pickFromBytes(source, plane, 4, component);
        return true;
    case QImage::Format_RGB888:
        pickFromBytes(source, plane, 3, component);
        return true;
    case QImage::Format_BGR888:
        pickFromBytes(source, plane, 3, 2 - component);
        return true;
    case QImage::Format_Grayscale8:
        pickFromBytes(source, plane, 1, 0);
        return true;
    case QImage::Format_Indexed8:
        pickFromIndexed(source, plane, component);
        return true;
    case QImage::Format_Grayscale16:
        fillPlane(source, plane, [](const uchar *row, int x) { return to8Bit(pixels<quint16>(row)[x]); });
        return true;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        fillPlane(source, plane, [component](const uchar *row, int x) {
            return to8Bit(pixels<quint16>(row)[x * 4 + component]);
        });
        return true;
    default:
        return false;
    }
}

// What scaling one pixel of `value` to `size` gives, filled directly: a constant slot's
// plane, many times faster than the smooth scale.
QImage flatPlane(const QSize &size, uchar value)
{
    QImage plane = ImageAllocator::allocate(size, QImage::Format_Grayscale8);
    if (!plane.isNull())
        plane.fill(value);
    return plane;
}

// The chosen component of every source pixel, at the source's own size.
QImage extractPlane(const QImage &source, TextureChannel sourceChannel)
{
    const int component = static_cast<int>(sourceChannel);
    QImage plane = ImageAllocator::allocate(source.size(), QImage::Format_Grayscale8);
    if (plane.isNull())
        return plane; // out of memory
    if (component < 0 || component >= kComponentCount) {
        plane.fill(0);
        return plane;
    }
    if (pickDirectly(source, plane, component))
        return plane;
    const QImage working = source.convertToFormat(QImage::Format_RGBA8888);
    if (working.isNull())
        return QImage(); // out of memory
    pickFromBytes(working, plane, 4, component);
    return plane;
}

} // namespace

void TextureProcessor::stampDensity(QImage &image)
{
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
    return image.width() == image.height();
}

QImage TextureProcessor::getImageFromChannelData(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (isEmptySlot(state)) {
        plane = flatPlane(size, TextureProcessor::emptyFill(state.channel));
    } else {
        plane = extractPlane(state.image, state.sourceChannel);
        if (plane.size() == QSize(1, 1) && size != plane.size())
            plane = flatPlane(size, plane.constScanLine(0)[0]);
        else if (plane.size() != size)
            plane = plane.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (state.inverted)
        plane.invertPixels(QImage::InvertRgb);
    return plane;
}

QImage TextureProcessor::buildIsolatedPreview(const ChannelState &state, const QSize &size)
{
    const QImage plane = getImageFromChannelData(state, size);
    QImage preview = ImageAllocator::allocate(size, QImage::Format_RGB888);
    if (plane.isNull() || preview.isNull())
        return QImage(); // out of memory
    for (int y = 0; y < size.height(); ++y) {
        const uchar *in = plane.constScanLine(y);
        uchar *out = preview.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
    return preview;
}

QImage TextureProcessor::buildPackedTexture(const ChannelState &red, const ChannelState &green,
                                            const ChannelState &blue, const ChannelState &alpha,
                                            const QSize &size, bool useAlpha)
{
    const QImage planes[kComponentCount] = {
        getImageFromChannelData(red, size), getImageFromChannelData(green, size),
        getImageFromChannelData(blue, size), getImageFromChannelData(alpha, size)};
    QImage packed = ImageAllocator::allocate(size, useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Out of memory: no texture rather than a partial one.
    if (packed.isNull() || std::any_of(std::begin(planes), std::end(planes), [](const QImage &p) { return p.isNull(); }))
        return QImage();
    interleavePlanes({&planes[0], &planes[1], &planes[2], &planes[3]}, packed);
    stampDensity(packed);
    return packed;
}

void TextureProcessor::interleavePlanes(const std::array<const QImage *, 4> &planes, QImage &packed)
{
    const int channels = packed.format() == QImage::Format_RGBA8888 ? 4 : 3;
    for (int y = 0; y < packed.height(); ++y) {
        uchar *out = packed.scanLine(y);
        for (int c = 0; c < channels; ++c) {
            const uchar *in = planes[c]->constScanLine(y);
            for (int x = 0; x < packed.width(); ++x)
                out[x * channels + c] = in[x];
        }
    }
}
