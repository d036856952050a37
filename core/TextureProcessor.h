#pragma once

#include "core/ChannelState.h"

#include <QImage>
#include <QSize>

#include <array>

// Stateless image operations of the packer: every function reads its arguments
// and returns a new image.
class TextureProcessor
{
public:
    TextureProcessor() = delete;

    // Pixel density of every texture the processor packs (96 dpi), fixed so that the
    // same slots give the same file bytes whatever screen, or none, the packer runs on.
    static constexpr int kDotsPerMeter = 3780;
    // Gives `image` that density.
    static void stampDensity(QImage &image);

    // A one-pixel Format_Grayscale8 image of `value`: a slot holding it packs as a flat
    // plane of that value at any size, since scaling one pixel repeats it exactly.
    static QImage flatImage(uchar value);
    // The same at 16 bits (Format_Grayscale16).
    static QImage flatImage16(quint16 value);

    // Whether `image` holds 16 bits per component: such a source loses precision in an
    // 8-bit texture.
    static bool hasSixteenBits(const QImage &image);
    // What an empty slot's plane holds: opaque alpha, black colour channels.
    static constexpr uchar emptyFill(TextureChannel channel) { return channel == TextureChannel::Alpha ? 255 : 0; }

    static bool isValidSourceImage(const QImage &image);
    static bool isSquareTexture(const QImage &image);

    // The slot's 8-bit plane at exactly `size` (Format_Grayscale8).
    static QImage getImageFromChannelData(const ChannelState &state, const QSize &size);
    // Inverts an 8-bit plane (Format_Grayscale8) in place: v becomes 255 - v. The one
    // inversion of 8-bit planes, whoever inverts them.
    static void invertPlane(QImage &plane);
    // The slot's 16-bit plane at exactly `size` (Format_Grayscale16): 16-bit sources keep
    // their values, 8-bit ones widen exactly (v * 257); scaling is PlaneScaler::scaled16() of
    // the 16-bit plane, inversion 65535 - v, an empty slot 0 (65535 for alpha).
    static QImage getPlane16(const ChannelState &state, const QSize &size);
    // Bytes that scaling a source of `source` size into a 16-bit texture of `output` size may
    // take beside the texture's own planes: the source's plane at its own size, and the 8-bit
    // plane it is widened from, for sources not read in place. Known before decoding.
    static qint64 scalingBytes16(const QSize &source, const QSize &output);
    // The slot's plane as a gray Format_RGB888 image.
    static QImage buildIsolatedPreview(const ChannelState &state, const QSize &size);
    // Interleaves the four slots' planes: Format_RGBA8888 with alpha, else Format_RGB888.
    static QImage buildPackedTexture(const ChannelState &red, const ChannelState &green,
                                     const ChannelState &blue, const ChannelState &alpha,
                                     const QSize &size, bool useAlpha);
    // The same at 16 bits: Format_RGBA64 with alpha, else Format_RGBX64 (alpha 65535).
    static QImage buildPackedTexture16(const ChannelState &red, const ChannelState &green,
                                       const ChannelState &blue, const ChannelState &alpha,
                                       const QSize &size, bool useAlpha);
    // Writes the planes' bytes, interleaved in the order red, green, blue, alpha, into every
    // pixel of `packed` (Format_RGBA8888, or Format_RGB888, which leaves the alpha plane
    // unused). All planes are Format_Grayscale8 at `packed`'s size.
    static void interleavePlanes(const std::array<const QImage *, 4> &planes, QImage &packed);
};
