/*
 * Lays a texture out as a DDS file by streaming little-endian 32-bit fields in a fixed order, so
 * the order of the writes is what puts each field at its file offset. The head is 128 bytes, or
 * 148 with the DX10 extension, and one decision made at its start governs both the pixel format
 * part and whether the extension follows. The levels are then appended without padding, so they
 * must already be encoded in the texture's format and stand in order, largest first.
 */
#include "gputex/DdsWriter.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// The size fields leave out the 4-byte magic, so the plain head takes 4 + 124 = 128 bytes.
constexpr quint32 kHeaderSize = 124;
constexpr quint32 kPixelFormatSize = 32;

// The header's flags.
constexpr quint32 Caps = 0x1;
constexpr quint32 Height = 0x2;
constexpr quint32 Width = 0x4;
constexpr quint32 Pitch = 0x8;
constexpr quint32 PixelFormat = 0x1000;
constexpr quint32 MipMapCount = 0x20000;
constexpr quint32 LinearSize = 0x80000;
// The pixel format's flags.
constexpr quint32 AlphaPixels = 0x1;
constexpr quint32 FourCc = 0x4;
constexpr quint32 Rgb = 0x40;
// The capabilities.
constexpr quint32 Complex = 0x8;
constexpr quint32 Texture = 0x1000;
constexpr quint32 MipMap = 0x400000;

constexpr quint32 kTexture2d = 3;

quint32 fourCc(const char (&code)[5])
{
    // The first letter lands in the lowest byte, so the little-endian stream writes the letters in
    // reading order. Going through uchar keeps a negative char from spreading its sign into the
    // higher bytes.
    return quint32(uchar(code[0])) | quint32(uchar(code[1])) << 8 | quint32(uchar(code[2])) << 16
         | quint32(uchar(code[3])) << 24;
}

// The FourCC of the legacy header; 0 where the format takes masks or the DX10 header.
quint32 legacyFourCc(GpuTexture::Format format)
{
    switch (format) {
    case GpuTexture::Format::Bc1:
        return fourCc("DXT1");
    case GpuTexture::Format::Bc3:
        return fourCc("DXT5");
    case GpuTexture::Format::Bc4:
        return fourCc("ATI1");
    case GpuTexture::Format::Bc5:
        return fourCc("ATI2");
    default:
        return 0;
    }
}

bool needsDx10(GpuTexture::Format format, GpuTextureOptions::DdsHeader header)
{
    // BC7 and 16-bit RGBA have neither a legacy FourCC nor masks here, so they get the extension
    // whatever the options ask.
    return header == GpuTextureOptions::DdsHeader::Dx10 || format == GpuTexture::Format::Bc7
           || format == GpuTexture::Format::Rgba16;
}

void writePixelFormat(QDataStream &out, GpuTexture::Format format, bool dx10)
{
    out << kPixelFormatSize;
    if (dx10 || GpuTexture::isBlockFormat(format)) {
        // The bit count and the four masks mean nothing beside a FourCC; they are written as five
        // zeros to keep this part at 32 bytes.
        out << quint32(FourCc) << (dx10 ? fourCc("DX10") : legacyFourCc(format));
        for (int i = 0; i < 5; ++i)
            out << quint32(0);
        return;
    }
    // 8-bit RGBA, bytes in R, G, B, A order.
    out << quint32(Rgb | AlphaPixels) << quint32(0) << quint32(32) << quint32(0x000000ff) << quint32(0x0000ff00)
        << quint32(0x00ff0000) << quint32(0xff000000);
}

} // namespace

quint32 DdsWriter::dxgiFormat(GpuTexture::Format format)
{
    switch (format) {
    case GpuTexture::Format::Rgba8:
        return 28;
    case GpuTexture::Format::Rgba16:
        return 11;
    case GpuTexture::Format::Bc1:
        return 71;
    case GpuTexture::Format::Bc3:
        return 77;
    case GpuTexture::Format::Bc4:
        return 80;
    case GpuTexture::Format::Bc5:
        return 83;
    case GpuTexture::Format::Bc7:
        return 98;
    }
    return 0;
}

QByteArray DdsWriter::bytes(const GpuTexture &texture, GpuTextureOptions::DdsHeader header)
{
    QByteArray bytes = head(texture, header, int(texture.levels.size()));
    for (const QByteArray &level : texture.levels)
        bytes.append(level);
    return bytes;
}

QByteArray DdsWriter::head(const GpuTexture &texture, GpuTextureOptions::DdsHeader header, int levels)
{
    const bool dx10 = needsDx10(texture.format, header);
    const bool blocks = GpuTexture::isBlockFormat(texture.format);
    const bool chain = levels > 1;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("DDS ", 4);
    // The field after the width is the whole top level for block formats and one row for the
    // others: 256 x 256 gives 64 x 64 x 8 = 32768 in BC1, and 256 x 4 = 1024 in 8-bit RGBA. The
    // level count is written even when it is 1, but its flag is set for a chain alone.
    out << kHeaderSize << quint32(Caps | Height | Width | PixelFormat | (blocks ? LinearSize : Pitch) | (chain ? MipMapCount : 0u))
        << quint32(texture.height) << quint32(texture.width)
        << quint32(blocks ? GpuTexture::levelBytes(texture.format, texture.width, texture.height)
                          : qint64(texture.width) * GpuTexture::unitBytes(texture.format))
        << quint32(0) << quint32(levels);
    // These reserved fields put the pixel format at offset 4 + 28 + 44 = 76, where
    // GpuTextureReader looks for it.
    for (int i = 0; i < 11; ++i)
        out << quint32(0);
    writePixelFormat(out, texture.format, dx10);
    out << quint32(Texture | (chain ? Complex | MipMap : 0u)) << quint32(0) << quint32(0) << quint32(0) << quint32(0);
    // Five more fields, the fourth being an array size of 1; they move the level data from offset
    // 128 to 148.
    if (dx10)
        out << dxgiFormat(texture.format) << kTexture2d << quint32(0) << quint32(1) << quint32(0);
    return bytes;
}
