/*
 * Turns a level of compressed blocks into an RGBA image. The size is checked first, then each
 * block is decoded into 16 texels by its format's routine and copied to its place, less what falls
 * outside the image. BC3 and BC5 blocks are two 8-byte halves written into the same texels. A
 * failure ends the decoding and leaves the caller's image as it was.
 */
#include "gputex/BcDecoder.h"

#include "gputex/Bc7Block.h"

#include <array>

namespace {

using Texel = std::array<int, 4>;
using Block = std::array<Texel, 16>;

Texel from565(int value)
{
    const int r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    // Repeating the top bits below lets the range reach 255: 31 gives 248 | 7 = 255, and 16 gives
    // 128 | 4 = 132.
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// BC1's colour half; BC3's colour half always has four colours.
void colourHalf(const uchar *data, bool alwaysFour, Block *block)
{
    const int c0 = data[0] | data[1] << 8;
    const int c1 = data[2] | data[3] << 8;
    std::array<Texel, 4> palette = {from565(c0), from565(c1), Texel{0, 0, 0, 255}, Texel{0, 0, 0, 255}};
    // The order of the endpoints picks the palette. Channel values 255 and 0 give 170 and 85
    // between them with four colours, but 127 and a transparent black with three.
    const bool four = alwaysFour || c0 > c1;
    for (size_t c = 0; c < 3; ++c) {
        palette[2][c] = four ? (2 * palette[0][c] + palette[1][c]) / 3 : (palette[0][c] + palette[1][c]) / 2;
        palette[3][c] = four ? (palette[0][c] + 2 * palette[1][c]) / 3 : 0;
    }
    if (!four)
        palette[3][3] = 0;
    const quint32 indices = quint32(data[4]) | quint32(data[5]) << 8 | quint32(data[6]) << 16 | quint32(data[7]) << 24;
    for (size_t i = 0; i < 16; ++i) {
        const Texel &chosen = palette[(indices >> (2 * i)) & 3];
        for (size_t c = 0; c < 3; ++c)
            (*block)[i][c] = chosen[c];
        (*block)[i][3] = chosen[3];
    }
}

void singleChannel(const uchar *data, size_t channel, Block *block)
{
    const int e0 = data[0], e1 = data[1];
    // The last two entries serve the six-value palette; the eight-value one overwrites them.
    std::array<int, 8> palette = {e0, e1, 0, 0, 0, 0, 0, 255};
    if (e0 > e1) {
        // Adding 3 rounds to the nearest value: 255 and 0 give (6 * 255 + 3) / 7 = 219 first.
        for (int i = 1; i <= 6; ++i)
            palette[size_t(i + 1)] = ((7 - i) * e0 + i * e1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            palette[size_t(i + 1)] = ((5 - i) * e0 + i * e1 + 2) / 5;
    }
    // The indices are 48 bits, lowest byte first. Pixel 5 takes bits 15 to 17, across two bytes,
    // so the bytes are joined before any index is read.
    quint64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= quint64(data[2 + i]) << (8 * i);
    for (size_t i = 0; i < 16; ++i)
        (*block)[i][channel] = palette[(bits >> (3 * i)) & 7];
}

Result bc7(const uchar *data, Block *block)
{
    Bc7Block fields;
    if (!Bc7Block::read(data, &fields))
        return Result::failure(QStringLiteral("a BC7 block of the reserved mode"));
    const Bc7Block::Texels texels = fields.decode();
    for (size_t i = 0; i < 16; ++i)
        (*block)[i] = texels[i];
    return Result();
}

Result decodeBlock(GpuTexture::Format format, const uchar *data, Block *block)
{
    // BC4 and BC5 leave some channels alone, which then keep these values.
    block->fill({0, 0, 0, 255});
    switch (format) {
    case GpuTexture::Format::Bc1:
        colourHalf(data, false, block);
        return Result();
    case GpuTexture::Format::Bc3:
        // The colour half sets alpha to 255 in every texel, so the alpha half, though first in the
        // data, must be decoded after it.
        colourHalf(data + 8, true, block);
        singleChannel(data, 3, block);
        return Result();
    case GpuTexture::Format::Bc4:
        singleChannel(data, 0, block);
        return Result();
    case GpuTexture::Format::Bc5:
        singleChannel(data, 0, block);
        singleChannel(data + 8, 1, block);
        return Result();
    case GpuTexture::Format::Bc7:
        return bc7(data, block);
    default:
        return Result::failure(QStringLiteral("not a block format"));
    }
}

} // namespace

Result BcDecoder::decode(GpuTexture::Format format, const QByteArray &blocks, int width, int height, QImage *image)
{
    // With the size exact, the block offsets below stay within the data.
    if (blocks.size() != GpuTexture::levelBytes(format, width, height))
        return Result::failure(QStringLiteral("the level holds %1 bytes, not %2")
                                   .arg(blocks.size())
                                   .arg(GpuTexture::levelBytes(format, width, height)));
    QImage decoded(width, height, QImage::Format_RGBA8888);
    if (decoded.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(width).arg(height));
    const int across = (width + 3) / 4;
    const int blockBytes = GpuTexture::unitBytes(format);
    const auto *data = reinterpret_cast<const uchar *>(blocks.constData());
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            Block block;
            if (const Result done = decodeBlock(format, data + (qsizetype(by) * across + bx) * blockBytes, &block); !done)
                return done;
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks at the right and bottom edges may reach past the image, where there is no
                // pixel to write.
                if (x >= width || y >= height)
                    continue;
                uchar *out = decoded.scanLine(y) + x * 4;
                for (size_t c = 0; c < 4; ++c)
                    out[c] = uchar(block[size_t(i)][c]);
            }
        }
    }
    *image = decoded;
    return Result();
}
