/*
 * Converts a packed image to 8 or 16 bits per channel, builds its mipmaps if asked, and encodes
 * the levels one by one into a GpuTexture. The depth of the image decides the working format, and
 * the options then decide the GPU format for that depth. Helpers throw std::bad_alloc when memory
 * runs out, and the public encode turns that into a failed Result. The same format choice feeds
 * the memory estimate, so the estimate follows the encoding really used.
 */
#include "gputex/GpuTextureEncoder.h"

#include "gputex/Bc1Bc3Encoder.h"
#include "gputex/Bc7Encoder.h"
#include "gputex/BcBlocks.h"
#include "gputex/BcSingleChannelEncoder.h"
#include "gputex/Mipmaps.h"

#include <new>

namespace {

using Format = GpuTexture::Format;
using Quality = GpuTextureOptions::Quality;

// Pixels lie four bytes apart, so channel 1 of pixel 2 is at 2 * 4 + 1 = 9.
std::array<uchar, 16> channelOf(const BcBlocks::Pixels &pixels, int channel)
{
    std::array<uchar, 16> values;
    for (int pixel = 0; pixel < 16; ++pixel)
        values[size_t(pixel)] = pixels[size_t(pixel * 4 + channel)];
    return values;
}

QByteArray rawLevel(const QImage &level)
{
    // Level rows are stored tight, whereas QImage has its own stride; hence the copy row by row.
    const qsizetype rowBytes = qsizetype(level.width()) * (level.depth() / 8);
    QByteArray bytes(rowBytes * level.height(), Qt::Uninitialized);
    // A null array counts as a failed allocation and leaves through the exception that encode
    // catches.
    if (bytes.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < level.height(); ++y)
        std::copy_n(level.constScanLine(y), rowBytes, bytes.data() + rowBytes * y);
    return bytes;
}

QByteArray encodeLevel(const QImage &level, Format format, Quality quality)
{
    // The block size passed on must match what the lambda writes: 8 bytes for BC1 and BC4, 16 for
    // the others.
    const int blockBytes = GpuTexture::unitBytes(format);
    switch (format) {
    case Format::Rgba8:
    case Format::Rgba16:
        return rawLevel(level);
    case Format::Bc1:
        return BcBlocks::encode(level, blockBytes, [quality](const BcBlocks::Pixels &pixels, uchar *block) {
            Bc1Bc3Encoder::encodeBc1(pixels, quality, block);
        });
    case Format::Bc3:
        return BcBlocks::encode(level, blockBytes, [quality](const BcBlocks::Pixels &pixels, uchar *block) {
            Bc1Bc3Encoder::encodeBc3(pixels, quality, block);
        });
    case Format::Bc4:
        return BcBlocks::encode(level, blockBytes, [quality](const BcBlocks::Pixels &pixels, uchar *block) {
            BcSingleChannelEncoder::encodeBlock(channelOf(pixels, 0), quality, block);
        });
    case Format::Bc5:
        return BcBlocks::encode(level, blockBytes, [quality](const BcBlocks::Pixels &pixels, uchar *block) {
            BcSingleChannelEncoder::encodeBlock(channelOf(pixels, 0), quality, block);
            // BC5 is two BC4 blocks side by side, red in the first 8 bytes and green in the last
            // 8.
            BcSingleChannelEncoder::encodeBlock(channelOf(pixels, 1), quality, block + 8);
        });
    case Format::Bc7:
        return BcBlocks::encode(level, blockBytes, [quality](const BcBlocks::Pixels &pixels, uchar *block) {
            Bc7Encoder::encodeBlock(pixels, quality, block);
        });
    }
    return QByteArray();
}

int depthOf(const QImage &image)
{
    // QImage's depth is bits per pixel, so 64 means four channels of 16 bits.
    return image.depth() == 64 ? 16 : 8;
}

Result encodeChecked(const QImage &packed, const GpuTextureOptions &options, GpuTexture *texture)
{
    const int depth = depthOf(packed);
    // After this the pixels are 4 or 8 bytes in R, G, B, A order, which rawLevel copies out
    // unchanged.
    const QImage top = packed.convertToFormat(depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    if (top.isNull())
        throw std::bad_alloc();
    const QList<QImage> levels = options.mips ? Mipmaps::build(top, options) : QList<QImage>{top};
    // Built in a local and assigned at the end, so an exception halfway leaves the caller's
    // texture as it was.
    GpuTexture encoded;
    encoded.format = GpuTextureEncoder::formatOf(options.encodingAt(depth), depth);
    encoded.width = top.width();
    encoded.height = top.height();
    for (const QImage &level : levels)
        encoded.levels.push_back(encodeLevel(level, encoded.format, options.quality));
    *texture = encoded;
    return Result();
}

} // namespace

GpuTexture::Format GpuTextureEncoder::formatOf(GpuTextureOptions::Encoding encoding, int depth)
{
    switch (encoding) {
    case GpuTextureOptions::Encoding::Bc1:
        return Format::Bc1;
    case GpuTextureOptions::Encoding::Bc3:
        return Format::Bc3;
    case GpuTextureOptions::Encoding::Bc4:
        return Format::Bc4;
    case GpuTextureOptions::Encoding::Bc5:
        return Format::Bc5;
    case GpuTextureOptions::Encoding::Bc7:
        return Format::Bc7;
    case GpuTextureOptions::Encoding::Automatic:
    case GpuTextureOptions::Encoding::None:
        break;
    }
    // Callers that go through encodingAt have Automatic resolved already; for a direct caller this
    // gives the same answer at 8 and 16 bits.
    if (encoding == GpuTextureOptions::Encoding::Automatic && depth == 8)
        return Format::Bc7;
    return depth == 16 ? Format::Rgba16 : Format::Rgba8;
}

Result GpuTextureEncoder::encode(const QImage &packed, const GpuTextureOptions &options, GpuTexture *texture)
{
    // Refused before any conversion or mipmap work. Automatic passes, since it resolves to None at
    // 16 bits and so to plain 16-bit RGBA.
    if (depthOf(packed) == 16 && options.encodingAt(16) != GpuTextureOptions::Encoding::None)
        return Result::failure(QStringLiteral("%1 holds 8 bits per channel; 16 bits need --encoding none")
                                   .arg(GpuTextureOptions::nameOf(options.encodingAt(16)).toUpper()));
    try {
        return encodeChecked(packed, options, texture);
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to encode a %1 x %2 texture")
                                   .arg(packed.width())
                                   .arg(packed.height()));
    }
}

qint64 GpuTextureEncoder::workingBytes(const QSize &size, int depth, const GpuTextureOptions &options)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 pixelBytes = depth == 16 ? 8 : 4;
    // The top level converted, the levels below it (a third more), the unrounded top and
    // second levels and the half-filtered rows between them (floats, four a pixel), the
    // encoded levels and the file laid out from them.
    qint64 bytes = pixels * pixelBytes;
    // The 28 bytes a pixel are 16 for the top level's four floats, 4 for the second level at a
    // quarter of the pixels, and 8 for the half-filtered rows.
    if (options.mips)
        bytes += pixels * pixelBytes / 3 + pixels * 28;
    const qint64 encoded = GpuTexture::levelBytes(formatOf(options.encodingAt(depth), depth), size.width(), size.height());
    // Twice, for the encoded levels and for the file made from them; 4/3 approximates a full
    // chain. A 1024 x 1024 BC7 texture with mipmaps comes to 4 + 1.33 + 28 + 2.67, about 36 MiB.
    return bytes + 2 * (options.mips ? encoded * 4 / 3 : encoded);
}
