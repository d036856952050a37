/*
 * Reads the top level of a DDS or KTX2 file into a QImage, in two steps. The header step parses
 * and checks the container's fields, including where the levels lie in the file, and fills a
 * Header; the read step trusts that Header for format, offset and sizes, fetches the stored bytes,
 * inflates them if they are zstd, decodes blocks or copies pixels, and fixes channel order and
 * alpha. Lower levels are checked for position and size but not decoded. Failures come back as a
 * Result, with allocation failures in the read step thrown as std::bad_alloc and caught at its
 * end.
 */
#include "gputex/GpuTextureReader.h"

#include "base/DeviceBytes.h"
#include "base/MemoryBudget.h"
#include "gputex/BcDecoder.h"


#include <zstd.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

const QByteArray &ktx2Identifier()
{
    // The explicit length makes this twelve bytes, the same number isKtx2 reads and compares.
    static const QByteArray kIdentifier("\xABKTX 20\xBB\r\n\x1A\n", 12);
    return kIdentifier;
}

quint32 u32(const QByteArray &bytes, int at)
{
    // Both containers store their numbers little-endian, so the header parsers go through these
    // helpers whatever the host's byte order.
    return DeviceBytes::littleEndianAt<quint32>(bytes, at);
}

quint64 u64(const QByteArray &bytes, int at)
{
    return DeviceBytes::littleEndianAt<quint64>(bytes, at);
}

using Format = GpuTexture::Format;

qint64 levelBytes(const GpuTextureReader::Header &header, int level)
{
    // Needs the header's format and size filled in already, which is why the parsers call it after
    // those fields.
    return GpuTexture::levelBytes(header.format, GpuTexture::levelSide(header.size.width(), level),
                                  GpuTexture::levelSide(header.size.height(), level));
}

bool fourCcFormat(const QByteArray &code, Format *format)
{
    // BC4 and BC5 go by two codes each. DdsWriter writes the ATI ones, and the others are accepted
    // from files made elsewhere.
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
    // Numbers sharing a line differ in ways this reader drops. The numbers DdsWriter::dxgiFormat
    // writes are among them and map back to the same formats. *bgra is only ever set to true, so
    // it has to come in false.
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

// `opaque` for BC1's RGB formats, whose three-colour blocks' fourth index is black with alpha 1.
bool vkFormat(quint32 number, Format *format, bool *opaque)
{
    // Like *bgra above, *opaque is written only when true and keeps the caller's value otherwise.
    switch (number) {
    case 37: case 43: *format = Format::Rgba8; break;
    case 91: *format = Format::Rgba16; break;
    case 131: case 132: *format = Format::Bc1; *opaque = true; break;
    case 133: case 134: *format = Format::Bc1; break;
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

// 8-bit RGBA by the masks of the header's pixel format: in R, G, B, A order or in B, G, R, A order;
// `opaque` where the pixel format has no alpha (X8R8G8B8: its fourth byte is padding).
bool maskFormat(const QByteArray &header, bool *bgra, bool *opaque)
{
    constexpr quint32 kAlphaPixels = 0x1;
    *opaque = !(u32(header, kPixelFormatAt + 4) & kAlphaPixels) || u32(header, kPixelFormatAt + 28) != 0xff000000;
    constexpr quint32 kRgb = 0x40;
    // The pixel format must announce RGB masks and 32 bits a pixel, since pixelsOf copies four
    // bytes for each.
    if (!(u32(header, kPixelFormatAt + 4) & kRgb) || u32(header, kPixelFormatAt + 12) != 32)
        return false;
    const quint32 red = u32(header, kPixelFormatAt + 16), green = u32(header, kPixelFormatAt + 20),
                  blue = u32(header, kPixelFormatAt + 24);
    // Green is the second byte in both accepted orders, so it is tested once and red and blue tell
    // the orders apart.
    if (green != 0x0000ff00)
        return false;
    if (red == 0x000000ff && blue == 0x00ff0000)
        return true;
    // A red mask of 0x00ff0000 puts red in the third byte of a little-endian pixel: the bytes run
    // B, G, R, A and are swapped after reading.
    if (red == 0x00ff0000 && blue == 0x000000ff) {
        *bgra = true;
        return true;
    }
    return false;
}

// A FourCC as its four letters ('DXT3'), or in hexadecimal where they are not printable.
QString fourCcText(const QByteArray &code)
{
    // Bytes outside 0x20 to 0x7e would garble the message, so one of them is enough to show the
    // whole code in hexadecimal.
    const bool printable = std::all_of(code.begin(), code.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    return printable ? QString::fromLatin1(code) : QString::fromLatin1(code.toHex());
}

// The header's level count, 0 meaning the top level alone, refused past a full chain.
Result levelCount(GpuTextureReader::Header *header, quint32 claimed)
{
    // The size has to be in the header by now. A 256 x 64 texture has at most nine levels, from
    // 256 down to 1.
    const int chain = GpuTexture::fullChainLength(header->size.width(), header->size.height());
    // Compared unsigned, before the cast to int, so a huge claim cannot turn negative and slip
    // through. It also bounds the loops over levels that follow.
    if (claimed > quint32(chain))
        return Result::failure(QStringLiteral("%1 of %2 levels, where %3 x %4 has at most %5")
                                   .arg(header->container)
                                   .arg(claimed)
                                   .arg(header->size.width())
                                   .arg(header->size.height())
                                   .arg(chain));
    header->levels = int(std::max<quint32>(claimed, 1));
    return Result();
}

// A DDS holding one 2D image: not a cube map, a volume, a texture array or a buffer, which
// would otherwise be read as their first image without a word.
Result ddsIsOneImage(const QByteArray &bytes)
{
    constexpr quint32 kCubeMap = 0x200, kVolume = 0x200000;
    const quint32 caps2 = u32(bytes, 112);
    if (caps2 & kCubeMap)
        return Result::failure(QStringLiteral("a DDS cube map, which Vantrel does not read"));
    if (caps2 & kVolume)
        return Result::failure(QStringLiteral("a DDS volume texture, which Vantrel does not read"));
    // The fields from here on belong to the DX10 extension; without it these offsets already hold
    // level data.
    if (u32(bytes, kPixelFormatAt + 8) != u32(QByteArrayLiteral("DX10"), 0))
        return Result();
    constexpr quint32 kTexture2D = 3, kMiscCube = 0x4;
    if (u32(bytes, 132) != kTexture2D)
        return Result::failure(QStringLiteral("a DDS of resource dimension %1 (not a 2D texture), which Vantrel does "
                                              "not read").arg(u32(bytes, 132)));
    if (u32(bytes, 136) & kMiscCube)
        return Result::failure(QStringLiteral("a DDS cube map, which Vantrel does not read"));
    // An array size of 0 or 1 passes as a single image.
    if (u32(bytes, 140) > 1)
        return Result::failure(QStringLiteral("a DDS array of %1 textures, which Vantrel does not read").arg(u32(bytes, 140)));
    return Result();
}

// Every level of a DDS lies whole in the file, one after the other from the header's end.
Result ddsLevelsFit(QIODevice *device, const GpuTextureReader::Header &header)
{
    // For BC1 at 256 x 256 with nine levels the sum is 43704 bytes, so behind a 128-byte header
    // the file must have at least 43832.
    qint64 needed = 0;
    for (int level = 0; level < header.levels; ++level)
        needed += levelBytes(header, level);
    // A file longer than needed is accepted; bytes after the last level are ignored.
    if (header.offset + needed > device->size())
        return Result::failure(QStringLiteral("Truncated DDS file: its %1 level%2 of %3 x %4 need%5 %6 bytes from %7, "
                                              "the file has %8")
                                   .arg(header.levels)
                                   .arg(header.levels == 1 ? QString() : QStringLiteral("s"))
                                   .arg(header.size.width())
                                   .arg(header.size.height())
                                   .arg(header.levels == 1 ? QStringLiteral("s") : QString())
                                   .arg(needed)
                                   .arg(header.offset)
                                   .arg(device->size()));
    return Result();
}

Result ddsHeader(QIODevice *device, GpuTextureReader::Header *header)
{
    // Enough for both layouts: 128 bytes of plain header plus 20 of the DX10 extension. A plain
    // file may give fewer, so the longer size is asked for later, where the extension is parsed.
    const QByteArray bytes = DeviceBytes::at(device, 0, 148);
    if (bytes.size() < 128 || u32(bytes, 4) != 124)
        return Result::failure(QStringLiteral("Truncated DDS file: the header is cut"));
    header->container = QStringLiteral("DDS");
    // Sides are stored as unsigned 32-bit numbers; capping them at 2^30 keeps the cast to int from
    // going negative. The height comes before the width in a DDS.
    header->size = QSize(int(qMin<quint32>(u32(bytes, 16), 1u << 30)), int(qMin<quint32>(u32(bytes, 12), 1u << 30)));
    constexpr quint32 kMipMapCount = 0x20000;
    // The count field is read only when its flag is set; otherwise the file has one level.
    if (const Result levels = levelCount(header, (u32(bytes, 8) & kMipMapCount) ? u32(bytes, 28) : 1); !levels)
        return levels;
    if (const Result flat = ddsIsOneImage(bytes); !flat)
        return flat;
    const QByteArray code = bytes.mid(kPixelFormatAt + 8, 4);
    constexpr quint32 kFourCc = 0x4;
    const bool fourCc = u32(bytes, kPixelFormatAt + 4) & kFourCc;
    // Where level 0 starts unless the extension pushes it back to 148.
    header->offset = 128;
    if (fourCc && code == "DX10") {
        if (bytes.size() < 148)
            return Result::failure(QStringLiteral("Truncated DDS file: the DX10 header is cut"));
        header->offset = 148;
        if (!dxgiFormat(u32(bytes, 128), &header->format, &header->bgra))
            return Result::failure(QStringLiteral("DDS of DXGI format %1, which Vantrel does not read").arg(u32(bytes, 128)));
    } else if (fourCc) {
        if (!fourCcFormat(code, &header->format))
            return Result::failure(QStringLiteral("DDS of FourCC '%1', which Vantrel does not read").arg(fourCcText(code)));
    } else if (maskFormat(bytes, &header->bgra, &header->opaque)) {
        header->format = Format::Rgba8;
    } else {
        return Result::failure(QStringLiteral("DDS of a pixel format Vantrel does not read"));
    }
    // DDS has no supercompression, so the stored size follows from format and size. Both must be
    // set before this line.
    header->storedBytes = levelBytes(*header, 0);
    // Last, because it needs the format, the level count and the final offset.
    return ddsLevelsFit(device, *header);
}

// A supercompressed KTX2 keeps the format's typeSize (2 for 16-bit channels, else 1) and, its
// levels being of no fixed size per block, gives 0 for every plane's bytes in its descriptor.
Result checkSupercompressedFields(QIODevice *device, const QByteArray &bytes, Format format)
{
    const quint32 typeSize = u32(bytes, 16);
    const quint32 expected = format == Format::Rgba16 ? 2 : 1;
    if (typeSize != expected)
        return Result::failure(QStringLiteral("KTX2 of typeSize %1 where its format needs %2").arg(typeSize).arg(expected));
    // The descriptor begins with its 4-byte total size, and the plane bytes lie 16 bytes into the
    // block after it.
    constexpr int kBytesPlanesAt = 4 + 16;
    // The descriptor's offset is itself read from the file, so it may point past the end; the
    // short read is caught just below.
    const QByteArray planes = DeviceBytes::at(device, qint64(u32(bytes, 48)) + kBytesPlanesAt, 8);
    if (planes.size() < 8)
        return Result::failure(QStringLiteral("Truncated KTX2 file: the data format descriptor is cut"));
    // All eight planes are looked at, so a value left in a later one is refused as well.
    for (int plane = 0; plane < 8; ++plane) {
        if (planes.at(plane) != 0)
            return Result::failure(QStringLiteral("supercompressed KTX2 whose descriptor gives %1 bytes in plane %2, "
                                                  "where supercompression needs 0")
                                       .arg(quint8(planes.at(plane)))
                                       .arg(plane));
    }
    return Result();
}

// One entry of a KTX2 level index.
struct Ktx2Level {
    int level;
    // Counted from the start of the file.
    quint64 offset;
    // Bytes the level takes in the file, compressed if the file is.
    quint64 stored;
    // Bytes after inflating; equal to the stored size when there is no supercompression.
    quint64 plain;
};

// Where a KTX2 file's data may start: past its header, level index, data format descriptor,
// key/value data and supercompression global data.
quint64 ktx2DataStart(const QByteArray &bytes, int levels)
{
    // The index starts at byte 80 with 24 bytes a level, so three levels end it at 152.
    const quint64 index = 80 + 24 * quint64(levels);
    const quint64 descriptor = quint64(u32(bytes, 48)) + u32(bytes, 52);
    const quint64 keys = quint64(u32(bytes, 56)) + u32(bytes, 60);
    const quint64 global = u64(bytes, 64) + u64(bytes, 72);
    // Parts a file leaves out have offset and length 0 and so do not move the maximum.
    return std::max({index, descriptor, keys, global});
}

// A level's own sizes: what it inflates to is what its size needs, what it stores is that (or,
// supercompressed, a zstd frame that says it inflates to that), and it lies whole in the file
// past the header's parts.
Result checkKtx2Level(QIODevice *device, const GpuTextureReader::Header &header, const Ktx2Level &entry,
                      quint64 dataStart)
{
    // Worked out from the format and size alone, so the two sizes in the index entry are measured
    // against a number that does not come from the entry.
    const qint64 expected = levelBytes(header, entry.level);
    const QString which = QStringLiteral("%1 of %2 x %3")
                              .arg(entry.level == 0 ? QStringLiteral("the top level") : QStringLiteral("level %1").arg(entry.level))
                              .arg(GpuTexture::levelSide(header.size.width(), entry.level))
                              .arg(GpuTexture::levelSide(header.size.height(), entry.level));
    if (entry.plain != quint64(expected) || (!header.zstd && entry.stored != entry.plain) || entry.stored == 0)
        return Result::failure(QStringLiteral("Corrupt KTX2 file: %1 holds %2 bytes where it needs %3")
                                   .arg(which)
                                   .arg(header.zstd && entry.stored == 0 ? entry.stored : entry.plain)
                                   .arg(expected));
    // A level overlapping the header's parts would have header bytes decoded as pixels.
    if (entry.offset < dataStart)
        return Result::failure(QStringLiteral("Corrupt KTX2 file: %1 starts at %2, inside the header").arg(which).arg(entry.offset));
    // The offset is tested first so that the subtraction cannot wrap below zero; adding offset and
    // length instead could overflow on huge values.
    if (entry.offset > quint64(device->size()) || entry.stored > quint64(device->size()) - entry.offset)
        return Result::failure(QStringLiteral("Truncated KTX2 file: %1 needs %2 bytes from %3, the file has %4")
                                   .arg(which)
                                   .arg(entry.stored)
                                   .arg(entry.offset)
                                   .arg(device->size()));
    if (!header.zstd)
        return Result();
    constexpr quint64 kFrameHeaderMost = 18; // zstd's largest frame header
    // Reads no further than the level itself, which may be shorter than the largest frame header.
    const QByteArray frame = DeviceBytes::at(device, qint64(entry.offset), qint64(std::min(entry.stored, kFrameHeaderMost)));
    const unsigned long long claimed = ZSTD_getFrameContentSize(frame.constData(), size_t(frame.size()));
    // A frame may leave out its content size. That is let through here, and for the top level
    // inflate compares the real size later.
    if (claimed == ZSTD_CONTENTSIZE_ERROR || (claimed != ZSTD_CONTENTSIZE_UNKNOWN && claimed != entry.plain))
        return Result::failure(QStringLiteral("Corrupt KTX2 file: %1 is no zstd frame of its %2 bytes").arg(which).arg(entry.plain));
    return Result();
}

// The level index, every level checked against its size, the file's length and its
// neighbours before anything is read; the header then points at the top level.
Result ktx2Levels(QIODevice *device, const QByteArray &bytes, GpuTextureReader::Header *header)
{
    // The index sits right behind the fixed 80-byte header, so its length depends on a level count
    // that levelCount has already bounded.
    const QByteArray index = DeviceBytes::at(device, 80, 24 * qint64(header->levels));
    if (index.size() < 24 * header->levels)
        return Result::failure(QStringLiteral("Truncated KTX2 file: the level index is cut"));
    const quint64 dataStart = ktx2DataStart(bytes, header->levels);
    std::vector<Ktx2Level> entries;
    for (int level = 0; level < header->levels; ++level) {
        // Three 64-bit numbers an entry, in the order offset, stored size, inflated size; level 2
        // starts at byte 48 of the index.
        const Ktx2Level entry{level, u64(index, 24 * level), u64(index, 24 * level + 8), u64(index, 24 * level + 16)};
        if (const Result fits = checkKtx2Level(device, *header, entry, dataStart); !fits)
            return fits;
        entries.push_back(entry);
    }
    // Must happen before the sort: until then the front entry is level 0, afterwards it is
    // whichever level lies first in the file.
    header->offset = qint64(entries.front().offset);
    header->storedBytes = qint64(entries.front().stored);
    std::sort(entries.begin(), entries.end(), [](const Ktx2Level &a, const Ktx2Level &b) { return a.offset < b.offset; });
    // Once sorted by offset, comparing neighbours is enough, as no level is empty. A level of 64
    // bytes at 200 needs the next one at 264 or later. The sum cannot overflow, since each level
    // was found to end within the file.
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i - 1].offset + entries[i - 1].stored > entries[i].offset)
            return Result::failure(QStringLiteral("Corrupt KTX2 file: levels %1 and %2 overlap")
                                       .arg(std::min(entries[i - 1].level, entries[i].level))
                                       .arg(std::max(entries[i - 1].level, entries[i].level)));
    }
    return Result();
}

Result ktx2Header(QIODevice *device, GpuTextureReader::Header *header)
{
    // The 80-byte header and the first 24-byte index entry, which a file with any level must have.
    const QByteArray bytes = DeviceBytes::at(device, 0, 104);
    if (bytes.size() < 104)
        return Result::failure(QStringLiteral("Truncated KTX2 file: the header is cut"));
    header->container = QStringLiteral("KTX2");
    if (!vkFormat(u32(bytes, 12), &header->format, &header->opaque))
        return Result::failure(QStringLiteral("KTX2 of vkFormat %1, which Vantrel does not read").arg(u32(bytes, 12)));
    // Capped as in a DDS, but here the width comes first.
    header->size = QSize(int(qMin<quint32>(u32(bytes, 20), 1u << 30)), int(qMin<quint32>(u32(bytes, 24), 1u << 30)));
    if (u32(bytes, 28) > 1)
        return Result::failure(QStringLiteral("a 3D KTX2 texture, which Vantrel does not read"));
    // Comes before anything that walks the index, because it sets how many entries there are.
    if (const Result levels = levelCount(header, u32(bytes, 40)); !levels)
        return levels;
    const quint32 scheme = u32(bytes, 44);
    constexpr quint32 kZstd = 2;
    if (scheme != 0 && scheme != kZstd)
        return Result::failure(QStringLiteral("KTX2 of supercompression scheme %1, which Vantrel does not read").arg(scheme));
    header->zstd = scheme == kZstd;
    if (header->zstd) {
        // Needs the format parsed above, which decides the typeSize it expects.
        if (const Result fields = checkSupercompressedFields(device, bytes, header->format); !fields)
            return fields;
    }
    // Fills in the offset and stored size, the last fields the read step needs.
    return ktx2Levels(device, bytes, header);
}

QByteArray readStored(QIODevice *device, const GpuTextureReader::Header &header)
{
    // Left uninitialised because the read below either fills it whole or the function gives up.
    QByteArray bytes(header.storedBytes, Qt::Uninitialized);
    if (bytes.isNull())
        throw std::bad_alloc();
    // A failed seek and a short read both give an empty array, which the caller reports as a cut
    // level.
    if (!device->seek(header.offset) || device->read(bytes.data(), bytes.size()) != bytes.size())
        return QByteArray();
    return bytes;
}

Result inflate(const QByteArray &frame, qint64 plainBytes, QByteArray *level)
{
    // Inflates into its own buffer and assigns at the end, so frame and *level may be the same
    // array, as they are in read. The assignment then drops the compressed bytes.
    QByteArray plain(plainBytes, Qt::Uninitialized);
    if (plain.isNull())
        throw std::bad_alloc();
    const size_t made = ZSTD_decompress(plain.data(), size_t(plain.size()), frame.constData(), size_t(frame.size()));
    // A frame that inflates to fewer bytes than expected is no zstd error, so the length is
    // compared too; the pixel step relies on having them all.
    if (ZSTD_isError(made) || qint64(made) != plainBytes)
        return Result::failure(QStringLiteral("Corrupt KTX2 file: the top level does not inflate to its %1 bytes").arg(plainBytes));
    *level = plain;
    return Result();
}

// Expects a level already inflated and of the full size its format and dimensions need, because
// the row copy does not check its length.
Result pixelsOf(const GpuTextureReader::Header &header, const QByteArray &level, QImage *image)
{
    const int width = header.size.width(), height = header.size.height();
    if (GpuTexture::isBlockFormat(header.format))
        return BcDecoder::decode(header.format, level, width, height, image);
    const bool wide = header.format == Format::Rgba16;
    QImage decoded(width, height, wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    if (decoded.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(width).arg(height));
    // The level's rows are tight, so the source advances by this much while the destination goes
    // through scanLine, which keeps QImage's own stride.
    const qsizetype rowBytes = qsizetype(width) * GpuTexture::unitBytes(header.format);
    for (int y = 0; y < height; ++y) {
        uchar *row = decoded.scanLine(y);
        std::copy_n(level.constData() + rowBytes * y, rowBytes, row);
        if (!header.bgra)
            continue;
        // Swaps the first and third byte of each pixel, B, G, R, A becoming R, G, B, A. The
        // four-byte step fits because the parsers above set bgra with the 8-bit format alone.
        for (int x = 0; x < width; ++x)
            std::swap(row[x * 4], row[x * 4 + 2]);
    }
    *image = decoded;
    return Result();
}

// Alpha 1 in every pixel, as a GPU samples a format that stores none.
void makeOpaque(QImage *image)
{
    // Tells the alpha's width: the fourth 16-bit value of a pixel in RGBA64, otherwise its fourth
    // byte.
    const bool wide = image->format() == QImage::Format_RGBA64;
    for (int y = 0; y < image->height(); ++y) {
        uchar *row = image->scanLine(y);
        for (int x = 0; x < image->width(); ++x) {
            if (wide)
                reinterpret_cast<quint16 *>(row)[4 * x + 3] = 0xffff;
            else
                row[4 * x + 3] = 0xff;
        }
    }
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
    // Gives for example 'KTX2, BC7, zstd, 10 levels' or 'DDS, BC1, 1 level'.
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
    // Whatever does not begin as a DDS is parsed as a KTX2, without its identifier being compared
    // here; isKtx2 is the caller's to ask.
    const Result parsed = isDds(device) ? ddsHeader(device, &read) : ktx2Header(device, &read);
    if (!parsed)
        return parsed;
    // A zero side gets this far because the level arithmetic treats it as 1; it is refused here
    // for both containers. The caller's header is assigned after this, so a failure leaves it
    // unchanged.
    if (read.size.isEmpty())
        return Result::failure(QStringLiteral("%1 of size %2 x %3").arg(read.container).arg(read.size.width()).arg(read.size.height()));
    *header = read;
    return Result();
}

qint64 GpuTextureReader::heldBytes(const Header &header)
{
    // The image takes 8 bytes a pixel from the 16-bit format and 4 from the others.
    const qint64 decoded = MemoryBudget::imageBytes(header.size, header.format == Format::Rgba16 ? 8 : 4);
    if (!header.zstd)
        return header.storedBytes + decoded;
    const qint64 plain = levelBytes(header, 0);
    // With zstd there are two peaks: compressed and inflated bytes together, then inflated bytes
    // and image together. The compressed bytes are gone before decoding starts, so the larger peak
    // counts and not the sum of all three.
    return std::max(header.storedBytes + plain, plain + decoded);
}

Result GpuTextureReader::read(QIODevice *device, const Header &header, QImage *image)
{
    // A sequential device cannot seek to the top level and has no fixed size to check against.
    if (device->isSequential())
        return Result::failure(QStringLiteral("a %1 texture is read from a file, not a stream").arg(header.container));
    // Checked again because the header is handed in separately from the device, and before a
    // buffer of the stored size is allocated.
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
            // Passes the same array as source and target, so the inflated level replaces the
            // compressed one.
            if (const Result inflated = inflate(level, plainBytes, &level); !inflated)
                return inflated;
        }
        QImage decoded;
        if (const Result done = pixelsOf(header, level, &decoded); !done)
            return done;
        // Frees the level's bytes as soon as the pixels are out of them.
        level.clear();
        // Has to follow decoding, which may have filled in alpha from padding bytes or from BC1's
        // fourth index.
        if (header.opaque)
            makeOpaque(&decoded);
        // The container's description travels with the image as a text entry, so later code can
        // show it without the file.
        decoded.setText(QString::fromLatin1(kContainerKey), header.describe());
        *image = decoded;
        return Result();
    } catch (const std::bad_alloc &) {
        // Catches the allocations of readStored and inflate; a failed image allocation in pixelsOf
        // comes back as a Result instead.
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(header.size.width()).arg(header.size.height()));
    }
}
