#include "gputex/GpuTextureReader.h"

#include "base/DeviceBytes.h"
#include "gputex/BcDecoder.h"


#include <zstd.h>

#include <new>

namespace {

const QByteArray &ktx2Identifier()
{
    static const QByteArray kIdentifier("\xABKTX 20\xBB\r\n\x1A\n", 12);
    return kIdentifier;
}

quint32 u32(const QByteArray &bytes, int at)
{
    return DeviceBytes::littleEndianAt<quint32>(bytes, at);
}

quint64 u64(const QByteArray &bytes, int at)
{
    return DeviceBytes::littleEndianAt<quint64>(bytes, at);
}

using Format = GpuTexture::Format;

bool fourCcFormat(const QByteArray &code, Format *format)
{
    if (code == "DXT1")
        *format = Format::Bc1;
    else if (code == "DXT5")
        *format = Format::Bc3;
    else if (code == "ATI1" || code == "BC4U")
        *format = Format::Bc4;
    else if (code == "ATI2" || code == "BC5U")
        *format = Format::Bc5;
    else
        return false;
    return true;
}

bool dxgiFormat(quint32 number, Format *format, bool *bgra)
{
    switch (number) {
    case 28: case 29: *format = Format::Rgba8; break;
    case 87: case 91: *format = Format::Rgba8; *bgra = true; break;
    case 11: *format = Format::Rgba16; break;
    case 71: case 72: *format = Format::Bc1; break;
    case 77: case 78: *format = Format::Bc3; break;
    case 80: *format = Format::Bc4; break;
    case 83: *format = Format::Bc5; break;
    case 98: case 99: *format = Format::Bc7; break;
    default: return false;
    }
    return true;
}

bool vkFormat(quint32 number, Format *format)
{
    switch (number) {
    case 37: case 43: *format = Format::Rgba8; break;
    case 91: *format = Format::Rgba16; break;
    case 131: case 132: case 133: case 134: *format = Format::Bc1; break;
    case 137: case 138: *format = Format::Bc3; break;
    case 139: *format = Format::Bc4; break;
    case 141: *format = Format::Bc5; break;
    case 145: case 146: *format = Format::Bc7; break;
    default: return false;
    }
    return true;
}

// Where a DDS header's pixel format starts.
constexpr int kPixelFormatAt = 76;

// 8-bit RGBA by the masks of the header's pixel format: in R, G, B, A order or in B, G, R, A order.
bool maskFormat(const QByteArray &header, bool *bgra)
{
    constexpr quint32 kRgb = 0x40;
    if (!(u32(header, kPixelFormatAt + 4) & kRgb) || u32(header, kPixelFormatAt + 12) != 32)
        return false;
    const quint32 red = u32(header, kPixelFormatAt + 16), green = u32(header, kPixelFormatAt + 20),
                  blue = u32(header, kPixelFormatAt + 24);
    if (green != 0x0000ff00)
        return false;
    if (red == 0x000000ff && blue == 0x00ff0000)
        return true;
    if (red == 0x00ff0000 && blue == 0x000000ff) {
        *bgra = true;
        return true;
    }
    return false;
}

Result ddsHeader(QIODevice *device, GpuTextureReader::Header *header)
{
    const QByteArray bytes = DeviceBytes::at(device, 0, 148);
    if (bytes.size() < 128 || u32(bytes, 4) != 124)
        return Result::failure(QStringLiteral("Truncated DDS file: the header is cut"));
    header->container = QStringLiteral("DDS");
    header->size = QSize(int(qMin<quint32>(u32(bytes, 16), 1u << 30)), int(qMin<quint32>(u32(bytes, 12), 1u << 30)));
    constexpr quint32 kMipMapCount = 0x20000;
    header->levels = (u32(bytes, 8) & kMipMapCount) ? int(qBound<quint32>(1, u32(bytes, 28), 32)) : 1;
    const QByteArray code = bytes.mid(kPixelFormatAt + 8, 4);
    constexpr quint32 kFourCc = 0x4;
    const bool fourCc = u32(bytes, kPixelFormatAt + 4) & kFourCc;
    header->offset = 128;
    if (fourCc && code == "DX10") {
        if (bytes.size() < 148)
            return Result::failure(QStringLiteral("Truncated DDS file: the DX10 header is cut"));
        header->offset = 148;
        if (!dxgiFormat(u32(bytes, 128), &header->format, &header->bgra))
            return Result::failure(QStringLiteral("DDS of DXGI format %1, which Vantrel does not read").arg(u32(bytes, 128)));
    } else if (fourCc) {
        if (!fourCcFormat(code, &header->format))
            return Result::failure(QStringLiteral("DDS of FourCC '%1', which Vantrel does not read")
                                       .arg(QString::fromLatin1(code.toHex())));
    } else if (maskFormat(bytes, &header->bgra)) {
        header->format = Format::Rgba8;
    } else {
        return Result::failure(QStringLiteral("DDS of a pixel format Vantrel does not read"));
    }
    header->storedBytes = GpuTexture::levelBytes(header->format, header->size.width(), header->size.height());
    return Result();
}

// A supercompressed KTX2 keeps the format's typeSize (2 for 16-bit channels, else 1) and, its
// levels being of no fixed size per block, gives 0 for every plane's bytes in its descriptor.
Result checkSupercompressedFields(QIODevice *device, const QByteArray &bytes, Format format)
{
    const quint32 typeSize = u32(bytes, 16);
    const quint32 expected = format == Format::Rgba16 ? 2 : 1;
    if (typeSize != expected)
        return Result::failure(QStringLiteral("KTX2 of typeSize %1 where its format needs %2").arg(typeSize).arg(expected));
    constexpr int kBytesPlanesAt = 4 + 16;
    const QByteArray planes = DeviceBytes::at(device, qint64(u32(bytes, 48)) + kBytesPlanesAt, 8);
    if (planes.size() < 8)
        return Result::failure(QStringLiteral("Truncated KTX2 file: the data format descriptor is cut"));
    for (int plane = 0; plane < 8; ++plane) {
        if (planes.at(plane) != 0)
            return Result::failure(QStringLiteral("supercompressed KTX2 whose descriptor gives %1 bytes in plane %2, "
                                                  "where supercompression needs 0")
                                       .arg(quint8(planes.at(plane)))
                                       .arg(plane));
    }
    return Result();
}

Result ktx2Header(QIODevice *device, GpuTextureReader::Header *header)
{
    const QByteArray bytes = DeviceBytes::at(device, 0, 104);
    if (bytes.size() < 104)
        return Result::failure(QStringLiteral("Truncated KTX2 file: the header is cut"));
    header->container = QStringLiteral("KTX2");
    if (!vkFormat(u32(bytes, 12), &header->format))
        return Result::failure(QStringLiteral("KTX2 of vkFormat %1, which Vantrel does not read").arg(u32(bytes, 12)));
    header->size = QSize(int(qMin<quint32>(u32(bytes, 20), 1u << 30)), int(qMin<quint32>(u32(bytes, 24), 1u << 30)));
    if (u32(bytes, 28) > 1)
        return Result::failure(QStringLiteral("a 3D KTX2 texture, which Vantrel does not read"));
    header->levels = int(qBound<quint32>(1, u32(bytes, 40), 32));
    const quint32 scheme = u32(bytes, 44);
    constexpr quint32 kZstd = 2;
    if (scheme != 0 && scheme != kZstd)
        return Result::failure(QStringLiteral("KTX2 of supercompression scheme %1, which Vantrel does not read").arg(scheme));
    header->zstd = scheme == kZstd;
    if (header->zstd) {
        if (const Result fields = checkSupercompressedFields(device, bytes, header->format); !fields)
            return fields;
    }
    const quint64 offset = u64(bytes, 80);
    const quint64 stored = u64(bytes, 88);
    const quint64 plain = u64(bytes, 96);
    const qint64 expected = GpuTexture::levelBytes(header->format, header->size.width(), header->size.height());
    if (plain != quint64(expected) || (!header->zstd && stored != plain))
        return Result::failure(QStringLiteral("KTX2 whose top level holds %1 bytes where %2 x %3 needs %4")
                                   .arg(plain).arg(header->size.width()).arg(header->size.height()).arg(expected));
    if (offset > quint64(1) << 40 || stored > quint64(1) << 40)
        return Result::failure(QStringLiteral("Truncated KTX2 file: the top level lies past its end"));
    header->offset = qint64(offset);
    header->storedBytes = qint64(stored);
    return Result();
}

QByteArray readStored(QIODevice *device, const GpuTextureReader::Header &header)
{
    QByteArray bytes(header.storedBytes, Qt::Uninitialized);
    if (bytes.isNull())
        throw std::bad_alloc();
    if (!device->seek(header.offset) || device->read(bytes.data(), bytes.size()) != bytes.size())
        return QByteArray();
    return bytes;
}

Result inflate(const QByteArray &frame, qint64 plainBytes, QByteArray *level)
{
    QByteArray plain(plainBytes, Qt::Uninitialized);
    if (plain.isNull())
        throw std::bad_alloc();
    const size_t made = ZSTD_decompress(plain.data(), size_t(plain.size()), frame.constData(), size_t(frame.size()));
    if (ZSTD_isError(made) || qint64(made) != plainBytes)
        return Result::failure(QStringLiteral("Corrupt KTX2 file: the top level does not inflate to its %1 bytes").arg(plainBytes));
    *level = plain;
    return Result();
}

Result pixelsOf(const GpuTextureReader::Header &header, const QByteArray &level, QImage *image)
{
    const int width = header.size.width(), height = header.size.height();
    if (GpuTexture::isBlockFormat(header.format))
        return BcDecoder::decode(header.format, level, width, height, image);
    const bool wide = header.format == Format::Rgba16;
    QImage decoded(width, height, wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    if (decoded.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(width).arg(height));
    const qsizetype rowBytes = qsizetype(width) * GpuTexture::unitBytes(header.format);
    for (int y = 0; y < height; ++y) {
        uchar *row = decoded.scanLine(y);
        std::copy_n(level.constData() + rowBytes * y, rowBytes, row);
        if (!header.bgra)
            continue;
        for (int x = 0; x < width; ++x)
            std::swap(row[x * 4], row[x * 4 + 2]);
    }
    *image = decoded;
    return Result();
}

QString formatName(Format format)
{
    switch (format) {
    case Format::Rgba8: return QStringLiteral("uncompressed 8-bit RGBA");
    case Format::Rgba16: return QStringLiteral("uncompressed 16-bit RGBA");
    case Format::Bc1: return QStringLiteral("BC1");
    case Format::Bc3: return QStringLiteral("BC3");
    case Format::Bc4: return QStringLiteral("BC4");
    case Format::Bc5: return QStringLiteral("BC5");
    case Format::Bc7: return QStringLiteral("BC7");
    }
    return QString();
}

} // namespace

QString GpuTextureReader::Header::describe() const
{
    return QStringLiteral("%1, %2%3, %4 level%5")
        .arg(container, formatName(format), zstd ? QStringLiteral(", zstd") : QString())
        .arg(levels)
        .arg(levels == 1 ? QString() : QStringLiteral("s"));
}

bool GpuTextureReader::isDds(QIODevice *device)
{
    return DeviceBytes::at(device, 0, 4) == "DDS ";
}

bool GpuTextureReader::isKtx2(QIODevice *device)
{
    return DeviceBytes::at(device, 0, 12) == ktx2Identifier();
}

Result GpuTextureReader::header(QIODevice *device, Header *header)
{
    Header read;
    const Result parsed = isDds(device) ? ddsHeader(device, &read) : ktx2Header(device, &read);
    if (!parsed)
        return parsed;
    if (read.size.isEmpty())
        return Result::failure(QStringLiteral("%1 of size %2 x %3").arg(read.container).arg(read.size.width()).arg(read.size.height()));
    *header = read;
    return Result();
}

int GpuTextureReader::decodedPixelBytes(const Header &header)
{
    return header.format == Format::Rgba16 ? 8 : 4;
}

Result GpuTextureReader::read(QIODevice *device, const Header &header, QImage *image)
{
    if (device->isSequential())
        return Result::failure(QStringLiteral("a %1 texture is read from a file, not a stream").arg(header.container));
    if (header.offset + header.storedBytes > device->size())
        return Result::failure(QStringLiteral("Truncated %1 file: its top level needs %2 bytes from %3, the file has %4")
                                   .arg(header.container)
                                   .arg(header.storedBytes)
                                   .arg(header.offset)
                                   .arg(device->size()));
    try {
        QByteArray level = readStored(device, header);
        if (level.isEmpty())
            return Result::failure(QStringLiteral("Truncated %1 file: its top level is cut").arg(header.container));
        if (header.zstd) {
            const qint64 plainBytes = GpuTexture::levelBytes(header.format, header.size.width(), header.size.height());
            if (const Result inflated = inflate(level, plainBytes, &level); !inflated)
                return inflated;
        }
        QImage decoded;
        if (const Result done = pixelsOf(header, level, &decoded); !done)
            return done;
        decoded.setText(QString::fromLatin1(kContainerKey), header.describe());
        *image = decoded;
        return Result();
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(header.size.width()).arg(header.size.height()));
    }
}
