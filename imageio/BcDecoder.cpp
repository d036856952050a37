/*
 * Expands a level of BC1, BC3, BC4, BC5 or BC7 blocks into an RGBA8888 image. The level's byte
 * count is checked first, since the block readers do no bounds checks of their own. Each 4 x 4
 * block is decoded into 16 texels, which are then copied to the image except where they fall past
 * its right or bottom edge. BC7 fields are drawn in sequence from a shared bit cursor, so the
 * order of reads is the format itself. The first block that cannot be read ends the decoding, and
 * the caller's image is assigned only on success.
 */
#include "imageio/BcDecoder.h"

#include <array>

namespace {

using Texel = std::array<int, 4>;
using Block = std::array<Texel, 16>;

// Repeating the top bits in the gap below makes the full range reachable: 31 becomes 248 | 7 =
// 255, and 0 stays 0.
Texel from565(int value)
{
    const int r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// BC1's colour half; BC3's colour half always has four colours.
void colourHalf(const uchar *data, bool alwaysFour, Block *block)
{
    const int c0 = data[0] | data[1] << 8;
    const int c1 = data[2] | data[3] << 8;
    std::array<Texel, 4> palette = {from565(c0), from565(c1), Texel{0, 0, 0, 255}, Texel{0, 0, 0, 255}};
    // The order of the two packed colours is itself the mode switch, compared before expansion;
    // equal values select the three-colour form.
    const bool four = alwaysFour || c0 > c1;
    for (size_t c = 0; c < 3; ++c) {
        // From 255 and 0, four colours give 170 and 85; the other form gives 127 and then black,
        // which is made transparent below.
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

// Decodes an 8-byte block of two endpoints and 3-bit indices into one channel, leaving the others
// as they are. That lets BC3 alpha, BC4 and both halves of BC5 share it.
void singleChannel(const uchar *data, size_t channel, Block *block)
{
    const int e0 = data[0], e1 = data[1];
    std::array<int, 8> palette = {e0, e1, 0, 0, 0, 0, 0, 255};
    // The endpoint order picks the palette: six values in between, or four plus the preset 0 and
    // 255 at indices 6 and 7. The addends 3 and 2 round to nearest: 200 and 60 give 1263 / 7 = 180
    // at index 2, while 60 and 200 give 442 / 5 = 88.
    if (e0 > e1) {
        for (int i = 1; i <= 6; ++i)
            palette[size_t(i + 1)] = ((7 - i) * e0 + i * e1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            palette[size_t(i + 1)] = ((5 - i) * e0 + i * e1 + 2) / 5;
    }
    // A 3-bit index can straddle two bytes, so the six bytes are joined into 48 bits first, pixel
    // 0 lowest.
    quint64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= quint64(data[2 + i]) << (8 * i);
    for (size_t i = 0; i < 16; ++i)
        (*block)[i][channel] = palette[(bits >> (3 * i)) & 7];
}

// A cursor over a block's bits, lowest bit of each byte first. It is passed by reference so that
// each reader goes on where the last one stopped; it does not check for the block's end.
class Bits
{
public:
    explicit Bits(const uchar *data) : m_data(data) {}
    int take(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++m_position)
            value |= ((m_data[m_position / 8] >> (m_position % 8)) & 1) << i;
        return value;
    }

private:
    const uchar *m_data;
    int m_position = 0;
};

int weighted(int a, int b, int weight)
{
    return ((64 - weight) * a + weight * b + 32) >> 6;
}

int weightOf(int bits, int index)
{
    static const int kTwo[4] = {0, 21, 43, 64};
    static const int kThree[8] = {0, 9, 18, 27, 37, 46, 55, 64};
    static const int kFour[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    return bits == 2 ? kTwo[index] : bits == 3 ? kThree[index] : kFour[index];
}

// Widens to 8 bits by repeating the top bits below: the 5-bit 17 becomes 136 | 4 = 140. An 8-bit
// value comes out unchanged.
int expand(int value, int bits)
{
    value <<= 8 - bits;
    return value | value >> bits;
}

// 16 indices of `bits` each, the first with its top bit left out.
std::array<int, 16> indices(Bits &bits, int width)
{
    std::array<int, 16> all;
    for (size_t i = 0; i < 16; ++i)
        all[i] = bits.take(i == 0 ? width - 1 : width);
    return all;
}

void bc7Mode6(Bits &bits, Block *block)
{
    int ends[2][4];
    for (int c = 0; c < 4; ++c) {
        ends[0][c] = bits.take(7);
        ends[1][c] = bits.take(7);
    }
    // One low bit per endpoint, stored after all the 7-bit values, so the channels can be
    // completed only now.
    const int low0 = bits.take(1), low1 = bits.take(1);
    for (int c = 0; c < 4; ++c) {
        ends[0][c] = ends[0][c] << 1 | low0;
        ends[1][c] = ends[1][c] << 1 | low1;
    }
    const std::array<int, 16> index = indices(bits, 4);
    for (size_t i = 0; i < 16; ++i) {
        for (size_t c = 0; c < 4; ++c)
            (*block)[i][c] = weighted(ends[0][c], ends[1][c], weightOf(4, index[i]));
    }
}

// Modes 4 and 5: colour and alpha with their own indices, then one channel swapped with
// alpha as the rotation says.
void bc7SeparateAlpha(Bits &bits, int mode, Block *block)
{
    const int rotation = bits.take(2);
    // Mode 5 has no such bit: the short circuit keeps the cursor from moving, which would shift
    // every later field.
    const bool swapIndices = mode == 4 && bits.take(1);
    const int colourBits = mode == 4 ? 5 : 7;
    const int alphaBits = mode == 4 ? 6 : 8;
    int ends[2][4];
    for (int c = 0; c < 3; ++c) {
        ends[0][c] = expand(bits.take(colourBits), colourBits);
        ends[1][c] = expand(bits.take(colourBits), colourBits);
    }
    ends[0][3] = expand(bits.take(alphaBits), alphaBits);
    ends[1][3] = expand(bits.take(alphaBits), alphaBits);
    const int firstWidth = 2;
    const int secondWidth = mode == 4 ? 3 : 2;
    // The two index sets lie one after the other, so all of the first must be read before any of
    // the second, whichever of them colour uses.
    const std::array<int, 16> first = indices(bits, firstWidth);
    const std::array<int, 16> second = indices(bits, secondWidth);
    for (size_t i = 0; i < 16; ++i) {
        // The width passed to weightOf belongs to the index set, not to the channel, so it is
        // swapped together with the indices.
        const int colourWeight = swapIndices ? weightOf(secondWidth, second[i]) : weightOf(firstWidth, first[i]);
        const int alphaWeight = swapIndices ? weightOf(firstWidth, first[i]) : weightOf(secondWidth, second[i]);
        for (size_t c = 0; c < 3; ++c)
            (*block)[i][c] = weighted(ends[0][c], ends[1][c], colourWeight);
        (*block)[i][3] = weighted(ends[0][3], ends[1][3], alphaWeight);
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. This must follow the
        // interpolation, as the stored channels use different endpoints and weights.
        if (rotation > 0)
            std::swap((*block)[i][3], (*block)[i][size_t(rotation - 1)]);
    }
}

// The block's mode, from its lowest set bit; 8 for the reserved all-zero byte.
int bc7Mode(const uchar *data)
{
    for (int mode = 0; mode < 8; ++mode) {
        if (data[0] & (1 << mode))
            return mode;
    }
    return 8;
}

// Skips the mode prefix, which is `mode` zero bits and a one, then hands the cursor on. Modes 4, 5
// and 6 are decoded; the others return a failure.
Result bc7(const uchar *data, Block *block)
{
    const int mode = bc7Mode(data);
    Bits bits(data);
    bits.take(mode + 1);
    if (mode == 6) {
        bc7Mode6(bits, block);
        return Result();
    }
    if (mode == 4 || mode == 5) {
        bc7SeparateAlpha(bits, mode, block);
        return Result();
    }
    if (mode == 8)
        return Result::failure(QStringLiteral("a BC7 block of the reserved mode"));
    return Result::failure(QStringLiteral("BC7 blocks of mode %1 (partitioned) are not read").arg(mode));
}

Result decodeBlock(GpuTexture::Format format, const uchar *data, Block *block)
{
    // Gives channels a format does not store their value: BC4 leaves green and blue at 0, BC5
    // leaves blue at 0, and both stay opaque.
    block->fill({0, 0, 0, 255});
    switch (format) {
    case GpuTexture::Format::Bc1:
        colourHalf(data, false, block);
        return Result();
    case GpuTexture::Format::Bc3:
        // Colour goes first because colourHalf also writes alpha as 255; singleChannel then puts
        // the stored alpha over it.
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
    if (blocks.size() != GpuTexture::levelBytes(format, width, height))
        return Result::failure(QStringLiteral("the level holds %1 bytes, not %2")
                                   .arg(blocks.size())
                                   .arg(GpuTexture::levelBytes(format, width, height)));
    QImage decoded(width, height, QImage::Format_RGBA8888);
    if (decoded.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(width).arg(height));
    // Partial blocks count as whole ones: a width of 6 takes two blocks across.
    const int across = (width + 3) / 4;
    const int blockBytes = GpuTexture::unitBytes(format);
    const auto *data = reinterpret_cast<const uchar *>(blocks.constData());
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            Block block;
            // Widening to qsizetype before multiplying keeps the offset from overflowing an int on
            // large levels.
            if (const Result done = decodeBlock(format, data + (qsizetype(by) * across + bx) * blockBytes, &block); !done)
                return done;
            for (int i = 0; i < 16; ++i) {
                // Texels run row by row within the block. At width 6 the second block covers x = 4
                // to 7, and its columns 6 and 7 are padding to skip.
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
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
