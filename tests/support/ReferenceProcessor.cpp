/*
 * Computes packed textures in a slow, direct way, as expected values to compare with. Each slot
 * becomes a one-channel plane of the output size: pick the component, scale, then invert. The
 * planes are then interleaved pixel by pixel. The 8-bit path scales with Qt alone, while the
 * 16-bit path shares PlaneScaler with the program for some sizes and uses Qt for the others.
 */
#include "ReferenceProcessor.h"

#include "core/PlaneScaler.h"
#include "core/TextureProcessor.h"

namespace ReferenceProcessor {

namespace {

// The slot's 16-bit plane the plain way: the component at 16 bits (8-bit sources widened by
// 257, an opaque format's alpha 65535 whatever its unused component holds), scaled16() when
// the size differs, then inversion.
QImage plane16(const ChannelState &state, const QSize &size)
{
    // Used as an offset into each RGBA pixel, so the source channel must number red to alpha as 0
    // to 3.
    const int component = int(state.sourceChannel);
    const bool empty = !state.hasTexture || state.image.isNull();
    QImage plane(empty ? QSize(1, 1) : state.image.size(), QImage::Format_Grayscale16);
    if (empty) {
        plane.fill(0);
        // An empty slot means opaque for alpha and black for the rest. Inversion still applies
        // later, so an inverted empty alpha slot ends up 0.
        reinterpret_cast<quint16 *>(plane.scanLine(0))[0] = state.channel == TextureChannel::Alpha ? 65535 : 0;
    } else {
        const QImage rgba = state.image.convertToFormat(QImage::Format_RGBA64);
        // Asked of the original image, because the converted copy has 16 bits whatever the source
        // had.
        const bool wide = TextureProcessor::hasSixteenBits(state.image);
        const bool opaque = component == 3 && !state.image.hasAlphaChannel();
        for (int y = 0; y < plane.height(); ++y) {
            const quint16 *in = reinterpret_cast<const quint16 *>(rgba.constScanLine(y));
            quint16 *out = reinterpret_cast<quint16 *>(plane.scanLine(y));
            // For 8-bit sources the value is snapped to the nearest multiple of 257, so small
            // deviations from the conversion vanish: 51399 gives (51399 + 128) / 257 = 200, then
            // 51400.
            for (int x = 0; x < plane.width(); ++x)
                out[x] = opaque ? 65535
                    : wide      ? in[4 * x + component]
                                : quint16(((in[4 * x + component] + 128) / 257) * 257);
        }
    }
    if (plane.size() == QSize(1, 1))
        plane = plane.scaled(size); // one pixel repeats exactly
    else if (plane.size() != size)
        plane = scaled16(plane, size);
    if (state.inverted)
        plane.invertPixels();
    return plane;
}

} // namespace

QImage scaled16(const QImage &plane, const QSize &size)
{
    const bool bothGrow = size.width() >= plane.width() && size.height() >= plane.height();
    // Only area resampling with at least one side shrinking is redone through Qt below; everything
    // else goes to PlaneScaler.
    if (!PlaneScaler::resamplesByArea(plane.size(), size) || bothGrow)
        return PlaneScaler::scaled16(plane, size);
    QImage colour(plane.size(), QImage::Format_RGBA64);
    for (int y = 0; y < plane.height(); ++y) {
        const quint16 *in = reinterpret_cast<const quint16 *>(plane.constScanLine(y));
        quint16 *out = reinterpret_cast<quint16 *>(colour.scanLine(y));
        for (int x = 0; x < plane.width(); ++x) {
            // The grey value goes into all three colours of an opaque 16-bit pixel, so the scaling
            // keeps 16 bits and alpha cannot alter the values.
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[x];
            out[4 * x + 3] = 65535;
        }
    }
    const QImage scaled = colour.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage red(size, QImage::Format_Grayscale16);
    for (int y = 0; y < size.height(); ++y) {
        const quint16 *in = reinterpret_cast<const quint16 *>(scaled.constScanLine(y));
        quint16 *out = reinterpret_cast<quint16 *>(red.scanLine(y));
        // The three colours are equal, so red alone carries the result.
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[4 * x];
    }
    return red;
}


QImage getImageFromChannelData(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (!state.hasTexture || state.image.isNull()) {
        // Made at the output size straight away, as a uniform plane needs no scaling.
        plane = QImage(size, QImage::Format_Grayscale8);
        plane.fill(state.channel == TextureChannel::Alpha ? 255 : 0);
    } else {
        const QImage work = state.image.convertToFormat(QImage::Format_RGBA8888);
        plane = QImage(work.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < work.height(); ++y) {
            uchar *out = plane.scanLine(y);
            for (int x = 0; x < work.width(); ++x) {
                const QRgb c = work.pixel(x, y);
                switch (state.sourceChannel) {
                case TextureChannel::Red: out[x] = uchar(qRed(c)); break;
                case TextureChannel::Green: out[x] = uchar(qGreen(c)); break;
                case TextureChannel::Blue: out[x] = uchar(qBlue(c)); break;
                case TextureChannel::Alpha: out[x] = uchar(qAlpha(c)); break;
                default: out[x] = 0; break;
                }
            }
        }
        // The component is taken out before scaling, so the source's alpha does not weight the
        // colours of neighbouring pixels.
        plane = plane.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Runs for empty slots too: an inverted empty red slot is 255 throughout.
    if (state.inverted)
        plane.invertPixels(QImage::InvertRgb);
    return plane;
}

QImage buildIsolatedPreview(const ChannelState &state, const QSize &size)
{
    return getImageFromChannelData(state, size).convertToFormat(QImage::Format_RGB888);
}

QImage buildPackedTexture(const ChannelState &red, const ChannelState &green, const ChannelState &blue,
                          const ChannelState &alpha, const QSize &size, bool useAlpha)
{
    // All planes already have the output size, so one x and y address the same pixel in each.
    const QImage planes[4] = {getImageFromChannelData(red, size), getImageFromChannelData(green, size),
                              getImageFromChannelData(blue, size), getImageFromChannelData(alpha, size)};
    QImage out(size, useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = useAlpha ? 4 : 3;
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            for (int c = 0; c < channels; ++c)
                row[channels * x + c] = planes[c].constScanLine(y)[x];
        }
    }
    return out;
}

// The 16-bit texture the plain way: the four planes interleaved, RGBX64's filler 65535.
QImage buildPackedTexture16(const ChannelState &red, const ChannelState &green, const ChannelState &blue,
                            const ChannelState &alpha, const QSize &size, bool useAlpha)
{
    // The position in this list is the component written, so the order must stay red, green, blue,
    // alpha.
    const ChannelState *sources[] = {&red, &green, &blue, &alpha};
    // Both formats use four 16-bit words a pixel, which is why the step of 4 below holds with and
    // without alpha.
    QImage packed(size, useAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    for (int c = 0; c < 4; ++c) {
        const QImage plane = plane16(*sources[c], size);
        for (int y = 0; y < size.height(); ++y) {
            const quint16 *in = reinterpret_cast<const quint16 *>(plane.constScanLine(y));
            quint16 *out = reinterpret_cast<quint16 *>(packed.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                out[4 * x + c] = c == 3 && !useAlpha ? 65535 : in[x];
        }
    }
    return packed;
}

} // namespace ReferenceProcessor
