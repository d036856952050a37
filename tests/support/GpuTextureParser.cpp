/*
 * Reads .dds and .ktx2 files into a ParsedTexture and turns one of its levels back into pixels. A
 * parse checks the signature and header first, maps the format number to an encoding name, then
 * cuts out each level and checks its length against the size that name and the level's dimensions
 * imply. The first failed check ends the parse with nothing but an error text. Decoding relies on
 * those length checks: it walks the level block by block without testing bounds again. The block
 * decoders share a 16-pixel array, in which some write whole pixels and others a single channel,
 * so their order matters.
 */
#include "GpuTextureParser.h"

#include <zstd.h>

#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

// A field past the end of a cut file reads as 0, which then fails the comparison it is in.
template <typename Field>
Field fieldAt(const QByteArray &bytes, qint64 at)
{
    // The sum is made in 64 bits, so a large offset cannot wrap round and pass the check.
    if (bytes.isNull() || at < 0 || at + qint64(sizeof(Field)) > bytes.size())
        return 0;
    // Reads through an untyped pointer, so the field needs no alignment, and the file's
    // little-endian order is turned into the host's.
    return qFromLittleEndian<Field>(bytes.constData() + at);
}

quint32 u32(const QByteArray &bytes, qint64 at)
{
    return fieldAt<quint32>(bytes, at);
}

quint64 u64(const QByteArray &bytes, qint64 at)
{
    return fieldAt<quint64>(bytes, at);
}

// The size of one 4x4 block for the bc encodings and of one pixel for the others. Names not listed
// fall through to 16, so the encoding must have been recognised before.
int unitBytes(const QString &encoding)
{
    if (encoding == QLatin1String("rgba8"))
        return 4;
    if (encoding == QLatin1String("bc1") || encoding == QLatin1String("bc4") || encoding == QLatin1String("rgba16"))
        return 8;
    return 16;
}

bool isBlocks(const QString &encoding)
{
    return encoding.startsWith(QLatin1String("bc"));
}

// Counts partly covered blocks as whole ones. A 10x6 bc1 level has (13 / 4) * (9 / 4) = 3 * 2
// blocks of 8 bytes, 48 in all, and a 1x1 level still takes one full block.
qint64 levelBytes(const ParsedTexture &texture, int level)
{
    const qint64 w = texture.levelWidth(level);
    const qint64 h = texture.levelHeight(level);
    if (isBlocks(texture.encoding))
        return ((w + 3) / 4) * ((h + 3) / 4) * unitBytes(texture.encoding);
    return w * h * unitBytes(texture.encoding);
}

// The QByteArray only borrows the four bytes of `code`, which stays alive until the return. An
// unlisted code gives an empty string, which parseDds() turns into an error.
QString fourCcEncoding(quint32 code)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(&code), 4);
    if (text == "DXT1")
        return QStringLiteral("bc1");
    if (text == "DXT5")
        return QStringLiteral("bc3");
    if (text == "ATI1" || text == "BC4U")
        return QStringLiteral("bc4");
    if (text == "ATI2" || text == "BC5U")
        return QStringLiteral("bc5");
    return QString();
}

QString dxgiEncoding(quint32 format)
{
    switch (format) {
    case 28: return QStringLiteral("rgba8");
    case 11: return QStringLiteral("rgba16");
    case 71: return QStringLiteral("bc1");
    case 77: return QStringLiteral("bc3");
    case 80: return QStringLiteral("bc4");
    case 83: return QStringLiteral("bc5");
    case 98: return QStringLiteral("bc7");
    default: return QString();
    }
}

QString vkEncoding(quint32 format)
{
    switch (format) {
    case 37: return QStringLiteral("rgba8");
    case 91: return QStringLiteral("rgba16");
    case 131: return QStringLiteral("bc1");
    case 137: return QStringLiteral("bc3");
    case 139: return QStringLiteral("bc4");
    case 141: return QStringLiteral("bc5");
    case 145: return QStringLiteral("bc7");
    default: return QString();
    }
}

// Starts from a fresh texture, so whatever was read before the failure is dropped and ok() is
// false.
ParsedTexture failed(const QString &why)
{
    ParsedTexture texture;
    texture.error = why;
    return texture;
}

// --- block decoding, from the formats' descriptions ---

using Rgba = std::array<int, 4>;

Rgba from565(int value)
{
    const int r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    // Repeating the top bits in the freed low ones makes the range reach both ends: a 5-bit 31
    // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// Writes all four channels of every pixel. `alwaysFour` is for bc3, where the order of the two
// endpoints does not choose a palette.
void decodeBc1Colour(const uchar *block, bool alwaysFour, std::array<Rgba, 16> *pixels)
{
    const int c0 = block[0] | block[1] << 8;
    const int c1 = block[2] | block[3] << 8;
    std::array<Rgba, 4> palette = {from565(c0), from565(c1)};
    // The order of the raw 16-bit values, not of the widened colours, picks the palette. Equal
    // endpoints give the three-colour one.
    const bool four = alwaysFour || c0 > c1;
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][size_t(c)], b = palette[1][size_t(c)];
        if (four) {
            // With 255 and 0 as endpoints the two steps between are 170 and 85.
            palette[2][size_t(c)] = (2 * a + b) / 3;
            palette[3][size_t(c)] = (a + 2 * b) / 3;
        } else {
            palette[2][size_t(c)] = (a + b) / 2;
            palette[3][size_t(c)] = 0;
        }
    }
    palette[2][3] = 255;
    // In the three-colour palette the last entry is transparent black; its colour was set to 0
    // above.
    palette[3][3] = four ? 255 : 0;
    // Two bits for each pixel, row by row, with pixel 0 in the lowest bits.
    const quint32 indices = quint32(block[4]) | quint32(block[5]) << 8 | quint32(block[6]) << 16 | quint32(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        (*pixels)[size_t(i)] = palette[(indices >> (2 * i)) & 3];
}

// Decodes an 8-byte block of one value per pixel and writes only `channel`, leaving the other
// three as they were.
void decodeSingle(const uchar *block, std::array<Rgba, 16> *pixels, int channel)
{
    const int e0 = block[0], e1 = block[1];
    std::array<int, 8> palette = {e0, e1};
    // A larger first endpoint gives six steps between the two; otherwise there are four, and the
    // last two entries are fixed at 0 and 255. The 3 and the 2 added before dividing round to
    // nearest: for 70 and 0 the first step is (420 + 3) / 7 = 60.
    if (e0 > e1) {
        for (int i = 1; i <= 6; ++i)
            palette[size_t(i + 1)] = ((7 - i) * e0 + i * e1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            palette[size_t(i + 1)] = ((5 - i) * e0 + i * e1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Six bytes hold sixteen 3-bit indices, lowest byte first, so an index may straddle two bytes;
    // joining them first avoids handling that case.
    quint64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= quint64(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        (*pixels)[size_t(i)][size_t(channel)] = palette[(bits >> (3 * i)) & 7];
}

struct BitReader {
    const uchar *data;
    int position = 0;
    // Bits come from the low end of each byte upward, and the first one read is the lowest of the
    // result. A count of 0 returns 0 without moving, so a field that a mode lacks can be read
    // without a branch.
    int take(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++position)
            value |= ((data[position / 8] >> (position % 8)) & 1) << i;
        return value;
    }
};

// BC7 in all eight modes, read field by field as the format lays them out.
struct Bc7Layout {
    // Widths of the fields in one mode, where 0 means the field is absent. The two P entries serve
    // both as flag and as width: a low bit for each endpoint, or one shared by both endpoints of a
    // subset.
    int subsets, partitionBits, rotationBits, selectorBits, colourBits, alphaBits, endpointPBits, sharedPBits, indexBits, index2Bits;
};

// Indexed by mode. Each row must add up to 128 bits; mode 6 has 7 mode bits, 56 endpoint bits, 2
// low bits and 63 index bits.
const Bc7Layout kBc7Layouts[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Two subsets: bit i set puts pixel i in subset 1.
const quint16 kPartitions2[64] = {
    0xcccc, 0x8888, 0xeeee, 0xecc8, 0xc880, 0xfeec, 0xfec8, 0xec80, 0xc800, 0xffec, 0xfe80, 0xe800, 0xffe8,
    0xff00, 0xfff0, 0xf000, 0xf710, 0x008e, 0x7100, 0x08ce, 0x008c, 0x7310, 0x3100, 0x8cce, 0x088c, 0x3110,
    0x6666, 0x366c, 0x17e8, 0x0ff0, 0x718e, 0x399c, 0xaaaa, 0xf0f0, 0x5a5a, 0x33cc, 0x3c3c, 0x55aa, 0x9696,
    0xa55a, 0x73ce, 0x13c8, 0x324c, 0x3bdc, 0x6996, 0xc33c, 0x9966, 0x0660, 0x0272, 0x04e4, 0x4e40, 0x2720,
    0xc936, 0x936c, 0x39c6, 0x639c, 0x9336, 0x9cc6, 0x817e, 0xe718, 0xccf0, 0x0fcc, 0x7744, 0xee22};

// Three subsets: bits 2i and 2i + 1 give pixel i's subset.
const quint32 kPartitions3[64] = {
    0xaa685050u, 0x6a5a5040u, 0x5a5a4200u, 0x5450a0a8u, 0xa5a50000u, 0xa0a05050u, 0x5555a0a0u, 0x5a5a5050u,
    0xaa550000u, 0xaa555500u, 0xaaaa5500u, 0x90909090u, 0x94949494u, 0xa4a4a4a4u, 0xa9a59450u, 0x2a0a4250u,
    0xa5945040u, 0x0a425054u, 0xa5a5a500u, 0x55a0a0a0u, 0xa8a85454u, 0x6a6a4040u, 0xa4a45000u, 0x1a1a0500u,
    0x0050a4a4u, 0xaaa59090u, 0x14696914u, 0x69691400u, 0xa08585a0u, 0xaa821414u, 0x50a4a450u, 0x6a5a0200u,
    0xa9a58000u, 0x5090a0a8u, 0xa8a09050u, 0x24242424u, 0x00aa5500u, 0x24924924u, 0x24499224u, 0x50a50a50u,
    0x500aa550u, 0xaaaa4444u, 0x66660000u, 0xa5a0a5a0u, 0x50a050a0u, 0x69286928u, 0x44aaaa44u, 0x66666600u,
    0xaa444444u, 0x54a854a8u, 0x95809580u, 0x96969600u, 0xa85454a8u, 0x80959580u, 0xaa141414u, 0x96960000u,
    0xaaaa1414u, 0xa05050a0u, 0xa0a5a5a0u, 0x96000000u, 0x40804080u, 0xa9a8a9a8u, 0xaaaaaa44u, 0x2a4a5254u,
};

// The anchor pixels: of two subsets' second, and of three subsets' second and third.
const uchar kAnchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2, 8,
    8, 15, 2, 8, 2, 2, 8, 8, 2, 2, 15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6, 6, 2, 6, 8, 15, 15, 2, 2,
    15, 15, 15, 15, 15, 2, 2, 15};
const uchar kAnchor3Second[64] = {3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3, 3, 3, 8, 15, 3, 3, 6, 10,
    5, 8, 8, 6, 8, 5, 15, 15, 8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5, 5, 8, 5, 10,
    5, 10, 8, 13, 15, 12, 3, 3};
const uchar kAnchor3Third[64] = {15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8, 15, 8, 15, 3, 15, 8,
    15, 8, 3, 15, 6, 10, 15, 15, 10, 8, 15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8, 15, 3, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8};

// The shift binds tighter than the mask. For partition 0 of two subsets, 0xcccc has bit 0 clear
// and bit 2 set, so pixel 0 is in subset 0 and pixel 2 in subset 1.
int bc7Subset(int subsets, int partition, int pixel)
{
    if (subsets == 2)
        return kPartitions2[partition] >> pixel & 1;
    if (subsets == 3)
        return int(kPartitions3[partition] >> (2 * pixel) & 3);
    return 0;
}

// Each subset has one anchor pixel, whose index is stored without its top bit because that bit is
// known to be 0. Pixel 0 is the first subset's anchor in every partition.
bool bc7Anchor(int subsets, int partition, int pixel)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return kAnchor2[partition] == pixel;
    return subsets == 3 && (kAnchor3Second[partition] == pixel || kAnchor3Third[partition] == pixel);
}

// The second endpoint's share in 64ths; the first gets the rest. Widths other than 2 and 3 use the
// 16-entry table, so `bits` must be 2, 3 or 4.
int bc7Weight(int bits, int index)
{
    static const int k2[4] = {0, 21, 43, 64};
    static const int k3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
    static const int k4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    return bits == 2 ? k2[index] : bits == 3 ? k3[index] : k4[index];
}

// A channel of `bits` stored bits (a low bit included) widened to 8 by repeating its top.
int bc7Widen(int value, int bits)
{
    // Needs 4 to 8 bits, as the right shift would be negative below that. A 5-bit 19 becomes 152 |
    // 4 = 156; an 8-bit value is unchanged.
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// The reader has no names or offsets, only a position, so the take() calls must stay in the
// format's field order. Changing one shifts every field after it.
bool decodeBc7(const uchar *block, std::array<Rgba, 16> *pixels)
{
    int mode = 0;
    // The mode is the number of clear bits below the first set one: a first byte of 0x40 means
    // mode 6.
    while (mode < 8 && !(block[0] >> mode & 1))
        ++mode;
    // No mode bit in the first byte: the block is refused and `pixels` keeps what decodeBlock()
    // put there.
    if (mode == 8)
        return false;
    const Bc7Layout &m = kBc7Layouts[mode];
    BitReader bits{block};
    bits.take(mode + 1);
    const int partition = bits.take(m.partitionBits);
    const int rotation = bits.take(m.rotationBits);
    const int selector = bits.take(m.selectorBits);
    int raw[3][2][4] = {};
    // The channel is the outer loop because the block stores all subsets' reds first, then greens,
    // blues and alphas.
    for (int c = 0; c < 4; ++c) {
        const int width = c < 3 ? m.colourBits : m.alphaBits;
        for (int s = 0; s < m.subsets; ++s) {
            raw[s][0][c] = bits.take(width);
            raw[s][1][c] = bits.take(width);
        }
    }
    int pbit[3][2] = {};
    for (int s = 0; s < m.subsets; ++s) {
        if (m.endpointPBits) {
            pbit[s][0] = bits.take(1);
            pbit[s][1] = bits.take(1);
        } else if (m.sharedPBits) {
            pbit[s][0] = pbit[s][1] = bits.take(1);
        }
    }
    int colour[3][2][4];
    // At most one of the two is 1 in the table, so this is 0 or 1.
    const int pWidth = m.endpointPBits + m.sharedPBits;
    for (int s = 0; s < m.subsets; ++s) {
        for (int e = 0; e < 2; ++e) {
            for (int c = 0; c < 4; ++c) {
                const int width = c < 3 ? m.colourBits : m.alphaBits;
                // The low bit goes below the stored ones before widening: in mode 6 a raw 100 with
                // low bit 1 is 201, already 8 bits wide. Without stored alpha both endpoints are
                // 255, which interpolates to 255.
                colour[s][e][c] = width == 0 ? 255 : bc7Widen(raw[s][e][c] << pWidth | (pWidth ? pbit[s][e] : 0), width + pWidth);
            }
        }
    }
    int first[16], second[16];
    for (int i = 0; i < 16; ++i)
        first[i] = bits.take(m.indexBits - (bc7Anchor(m.subsets, partition, i) ? 1 : 0));
    // Modes with a second index set have one subset, so pixel 0 is its only anchor. The others
    // reuse the first set for alpha.
    for (int i = 0; i < 16; ++i)
        second[i] = m.index2Bits ? bits.take(m.index2Bits - (i == 0 ? 1 : 0)) : first[i];
    const int secondBits = m.index2Bits ? m.index2Bits : m.indexBits;
    for (int i = 0; i < 16; ++i) {
        const int s = bc7Subset(m.subsets, partition, i);
        // The selector exchanges the index sets. In mode 4 colour normally uses the 2-bit set and
        // alpha the 3-bit one; with the selector set it is the reverse.
        const int colourWeight = selector ? bc7Weight(secondBits, second[i]) : bc7Weight(m.indexBits, first[i]);
        const int alphaWeight = selector ? bc7Weight(m.indexBits, first[i]) : bc7Weight(secondBits, second[i]);
        Rgba &out = (*pixels)[size_t(i)];
        for (int c = 0; c < 4; ++c) {
            const int w = c == 3 ? alphaWeight : colourWeight;
            // Adding 32 before the shift rounds to nearest: between 0 and 255 a weight of 21 gives
            // (5355 + 32) >> 6 = 84.
            out[size_t(c)] = ((64 - w) * colour[s][0][c] + w * colour[s][1][c] + 32) >> 6;
        }
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It must follow the
        // interpolation, since the channels were weighted in their stored places.
        if (rotation)
            std::swap(out[3], out[size_t(rotation - 1)]);
    }
    return true;
}

bool decodeBlock(const QString &encoding, const uchar *block, std::array<Rgba, 16> *pixels)
{
    // Gives the channels an encoding does not store their values: bc4 leaves green and blue 0, bc5
    // leaves blue 0, and both stay opaque.
    pixels->fill({0, 0, 0, 255});
    if (encoding == QLatin1String("bc1")) {
        decodeBc1Colour(block, false, pixels);
    } else if (encoding == QLatin1String("bc3")) {
        // Colour comes second in the block but must be decoded first: it sets alpha to 255, which
        // the alpha half then replaces.
        decodeBc1Colour(block + 8, true, pixels);
        decodeSingle(block, pixels, 3);
    } else if (encoding == QLatin1String("bc4")) {
        decodeSingle(block, pixels, 0);
    } else if (encoding == QLatin1String("bc5")) {
        decodeSingle(block, pixels, 0);
        decodeSingle(block + 8, pixels, 1);
    } else {
        return decodeBc7(block, pixels);
    }
    return true;
}

} // namespace

ParsedTexture GpuTextureParser::parseDds(const QByteArray &file)
{
    // The signature and the 124-byte header make up the 128 bytes, so the header fields read below
    // are all inside the file.
    if (file.size() < 128 || !file.startsWith("DDS ") || u32(file, 4) != 124)
        return failed(QStringLiteral("not a DDS file"));
    ParsedTexture texture;
    texture.container = QStringLiteral("dds");
    texture.height = int(u32(file, 12));
    texture.width = int(u32(file, 16));
    texture.mipCountField = u32(file, 28);
    const quint32 pixelFlags = u32(file, 80);
    const quint32 fourCc = u32(file, 84);
    qint64 at = 128;
    if ((pixelFlags & 4) && QByteArray(file.constData() + 84, 4) == "DX10") {
        // The extension takes 20 more bytes, which moves the first level from 128 to 148.
        if (file.size() < 148)
            return failed(QStringLiteral("cut DX10 header"));
        texture.dx10 = true;
        texture.encoding = dxgiEncoding(u32(file, 128));
        at = 148;
    } else if (pixelFlags & 4) {
        texture.encoding = fourCcEncoding(fourCc);
    } else if ((pixelFlags & 0x40) && u32(file, 88) == 32 && u32(file, 92) == 0xff && u32(file, 96) == 0xff00
               && u32(file, 100) == 0xff0000 && u32(file, 104) == 0xff000000u) {
        // Only 32-bit pixels whose masks put red in the first byte and alpha in the last get here;
        // another order leaves the encoding empty and fails below.
        texture.encoding = QStringLiteral("rgba8");
    }
    if (texture.encoding.isEmpty())
        return failed(QStringLiteral("unknown pixel format"));
    // The count is used only if the header flags it as present, and a 0 counts as one level.
    // mipCountField keeps the raw number for the tests to check.
    const int count = (u32(file, 8) & 0x20000) ? int(std::max<quint32>(1, texture.mipCountField)) : 1;
    for (int level = 0; level < count; ++level) {
        // Levels follow one another without gaps, so each offset comes from the sizes before it.
        // An 8x8 bc1 file with four levels has them at 128, 160, 168 and 176 and must end at 184.
        const qint64 bytes = levelBytes(texture, level);
        if (at + bytes > file.size())
            return failed(QStringLiteral("cut at level %1").arg(level));
        texture.offsets.append(at);
        texture.levels.append(file.mid(at, bytes));
        at += bytes;
    }
    if (at != file.size())
        return failed(QStringLiteral("%1 bytes after the last level").arg(file.size() - at));
    texture.stored = texture.levels;
    return texture;
}

ParsedTexture GpuTextureParser::parseKtx2(const QByteArray &file)
{
    static const QByteArray kIdentifier("\xABKTX 20\xBB\r\n\x1A\n", 12);
    if (file.size() < 80 || !file.startsWith(kIdentifier))
        return failed(QStringLiteral("not a KTX2 file"));
    ParsedTexture texture;
    texture.container = QStringLiteral("ktx2");
    texture.encoding = vkEncoding(u32(file, 12));
    if (texture.encoding.isEmpty())
        return failed(QStringLiteral("unknown vkFormat"));
    texture.width = int(u32(file, 20));
    texture.height = int(u32(file, 24));
    texture.mipCountField = u32(file, 40);
    texture.supercompression = u32(file, 44);
    const quint32 dfdOffset = u32(file, 48), dfdLength = u32(file, 52);
    // Widened to 64 bits before adding, so two large 32-bit fields cannot wrap to a small sum.
    if (qint64(dfdOffset) + dfdLength > file.size())
        return failed(QStringLiteral("cut descriptor"));
    texture.dfd = file.mid(dfdOffset, dfdLength);
    const int count = int(std::max<quint32>(1, texture.mipCountField));
    // Each index entry is three 64-bit numbers. Checking the whole index here keeps a missing
    // entry from being read as zeros.
    if (80 + 24 * qint64(count) > file.size())
        return failed(QStringLiteral("cut level index"));
    for (int level = 0; level < count; ++level) {
        const quint64 offset = u64(file, 80 + 24 * level);
        const quint64 length = u64(file, 88 + 24 * level);
        const quint64 inflated = u64(file, 96 + 24 * level);
        if (offset + length > quint64(file.size()))
            return failed(QStringLiteral("cut at level %1").arg(level));
        const QByteArray stored = file.mid(qint64(offset), qint64(length));
        texture.offsets.append(qint64(offset));
        texture.stored.append(stored);
        if (texture.supercompression == 2) {
            QByteArray plain(qint64(inflated), '\0');
            const size_t made = ZSTD_decompress(plain.data(), size_t(plain.size()), stored.constData(), size_t(stored.size()));
            // The buffer has exactly the promised size, so a longer result is a zstd error and a
            // shorter one shows in the count.
            if (ZSTD_isError(made) || made != inflated)
                return failed(QStringLiteral("level %1 does not inflate").arg(level));
            texture.levels.append(plain);
        } else {
            if (inflated != length)
                return failed(QStringLiteral("level %1: uncompressed length differs").arg(level));
            texture.levels.append(stored);
        }
        // This ties the level to the encoding and dimensions, which decode() depends on to stay
        // inside the data.
        if (texture.levels.last().size() != levelBytes(texture, level))
            return failed(QStringLiteral("level %1 has %2 bytes").arg(level).arg(texture.levels.last().size()));
    }
    return texture;
}

// Whatever lacks the DDS signature goes to parseKtx2(), which reports the error if it is not a
// KTX2 file either.
ParsedTexture GpuTextureParser::parse(const QByteArray &file)
{
    return file.startsWith("DDS ") ? parseDds(file) : parseKtx2(file);
}

// Expects a texture that parsed without error and a level it has, since the copies below do not
// check the data's length.
QImage GpuTextureParser::decode(const ParsedTexture &texture, int level)
{
    const int w = texture.levelWidth(level), h = texture.levelHeight(level);
    const QByteArray &data = texture.levels.value(level);
    if (texture.encoding == QLatin1String("rgba8") || texture.encoding == QLatin1String("rgba16")) {
        const bool wide = texture.encoding == QLatin1String("rgba16");
        QImage image(w, h, wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
        const int row = w * (wide ? 8 : 4);
        for (int y = 0; y < h; ++y)
            std::copy_n(data.constData() + qint64(y) * row, row, reinterpret_cast<char *>(image.scanLine(y)));
        return image;
    }
    QImage image(w, h, QImage::Format_RGBA8888);
    const int across = (w + 3) / 4;
    const int blockBytes = unitBytes(texture.encoding);
    for (int by = 0; by < (h + 3) / 4; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            std::array<Rgba, 16> pixels;
            // Blocks lie row by row: in a bc1 level 10 pixels wide, three blocks across, the one
            // at column 2 of row 1 is number 5 and starts at byte 40.
            const auto *block = reinterpret_cast<const uchar *>(data.constData()) + (qint64(by) * across + bx) * blockBytes;
            // One block that cannot be decoded makes the whole level null, not a partly filled
            // image.
            if (!decodeBlock(texture.encoding, block, &pixels))
                return QImage();
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Edge blocks reach past the image: at width 10 the third block covers x 8 to 11,
                // and 10 and 11 are dropped.
                if (x < w && y < h) {
                    uchar *out = image.scanLine(y) + x * 4;
                    for (int c = 0; c < 4; ++c)
                        out[c] = uchar(pixels[size_t(i)][size_t(c)]);
                }
            }
        }
    }
    return image;
}
