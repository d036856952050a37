#include "GpuTextureParser.h"

#include <zstd.h>

#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

quint32 u32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint64 u64(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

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

qint64 levelBytes(const ParsedTexture &texture, int level)
{
    const qint64 w = texture.levelWidth(level);
    const qint64 h = texture.levelHeight(level);
    if (isBlocks(texture.encoding))
        return ((w + 3) / 4) * ((h + 3) / 4) * unitBytes(texture.encoding);
    return w * h * unitBytes(texture.encoding);
}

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
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

void decodeBc1Colour(const uchar *block, bool alwaysFour, std::array<Rgba, 16> *pixels)
{
    const int c0 = block[0] | block[1] << 8;
    const int c1 = block[2] | block[3] << 8;
    std::array<Rgba, 4> palette = {from565(c0), from565(c1)};
    const bool four = alwaysFour || c0 > c1;
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][size_t(c)], b = palette[1][size_t(c)];
        if (four) {
            palette[2][size_t(c)] = (2 * a + b) / 3;
            palette[3][size_t(c)] = (a + 2 * b) / 3;
        } else {
            palette[2][size_t(c)] = (a + b) / 2;
            palette[3][size_t(c)] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    const quint32 indices = quint32(block[4]) | quint32(block[5]) << 8 | quint32(block[6]) << 16 | quint32(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        (*pixels)[size_t(i)] = palette[(indices >> (2 * i)) & 3];
}

void decodeSingle(const uchar *block, std::array<Rgba, 16> *pixels, int channel)
{
    const int e0 = block[0], e1 = block[1];
    std::array<int, 8> palette = {e0, e1};
    if (e0 > e1) {
        for (int i = 1; i <= 6; ++i)
            palette[size_t(i + 1)] = ((7 - i) * e0 + i * e1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            palette[size_t(i + 1)] = ((5 - i) * e0 + i * e1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    quint64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= quint64(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        (*pixels)[size_t(i)][size_t(channel)] = palette[(bits >> (3 * i)) & 7];
}

struct BitReader {
    const uchar *data;
    int position = 0;
    int take(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++position)
            value |= ((data[position / 8] >> (position % 8)) & 1) << i;
        return value;
    }
};

// Mode 6 alone: one subset, 7-bit endpoints with a low bit each, 4-bit indices.
bool decodeBc7(const uchar *block, std::array<Rgba, 16> *pixels)
{
    BitReader bits{block};
    if (bits.take(7) != 64)
        return false;
    int ends[2][4];
    for (int c = 0; c < 4; ++c) {
        ends[0][c] = bits.take(7);
        ends[1][c] = bits.take(7);
    }
    const int p0 = bits.take(1), p1 = bits.take(1);
    for (int c = 0; c < 4; ++c) {
        ends[0][c] = ends[0][c] << 1 | p0;
        ends[1][c] = ends[1][c] << 1 | p1;
    }
    static const int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    for (int i = 0; i < 16; ++i) {
        const int index = bits.take(i == 0 ? 3 : 4);
        for (int c = 0; c < 4; ++c)
            (*pixels)[size_t(i)][size_t(c)] = ((64 - kWeights[index]) * ends[0][c] + kWeights[index] * ends[1][c] + 32) >> 6;
    }
    return true;
}

bool decodeBlock(const QString &encoding, const uchar *block, std::array<Rgba, 16> *pixels)
{
    pixels->fill({0, 0, 0, 255});
    if (encoding == QLatin1String("bc1")) {
        decodeBc1Colour(block, false, pixels);
    } else if (encoding == QLatin1String("bc3")) {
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
        if (file.size() < 148)
            return failed(QStringLiteral("cut DX10 header"));
        texture.dx10 = true;
        texture.encoding = dxgiEncoding(u32(file, 128));
        at = 148;
    } else if (pixelFlags & 4) {
        texture.encoding = fourCcEncoding(fourCc);
    } else if ((pixelFlags & 0x40) && u32(file, 88) == 32 && u32(file, 92) == 0xff && u32(file, 96) == 0xff00
               && u32(file, 100) == 0xff0000 && u32(file, 104) == 0xff000000u) {
        texture.encoding = QStringLiteral("rgba8");
    }
    if (texture.encoding.isEmpty())
        return failed(QStringLiteral("unknown pixel format"));
    const int count = (u32(file, 8) & 0x20000) ? int(std::max<quint32>(1, texture.mipCountField)) : 1;
    for (int level = 0; level < count; ++level) {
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
    if (qint64(dfdOffset) + dfdLength > file.size())
        return failed(QStringLiteral("cut descriptor"));
    texture.dfd = file.mid(dfdOffset, dfdLength);
    const int count = int(std::max<quint32>(1, texture.mipCountField));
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
            if (ZSTD_isError(made) || made != inflated)
                return failed(QStringLiteral("level %1 does not inflate").arg(level));
            texture.levels.append(plain);
        } else {
            if (inflated != length)
                return failed(QStringLiteral("level %1: uncompressed length differs").arg(level));
            texture.levels.append(stored);
        }
        if (texture.levels.last().size() != levelBytes(texture, level))
            return failed(QStringLiteral("level %1 has %2 bytes").arg(level).arg(texture.levels.last().size()));
    }
    return texture;
}

ParsedTexture GpuTextureParser::parse(const QByteArray &file)
{
    return file.startsWith("DDS ") ? parseDds(file) : parseKtx2(file);
}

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
            const auto *block = reinterpret_cast<const uchar *>(data.constData()) + (qint64(by) * across + bx) * blockBytes;
            if (!decodeBlock(texture.encoding, block, &pixels))
                return QImage();
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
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
