#include "imageio/SourceImageReader.h"

#include "base/DeviceBytes.h"
#include "base/MemoryBudget.h"
#include "base/RegularFile.h"
#include "gputex/GpuTextureReader.h"
#include "imageio/DecoderWarnings.h"
#include "imageio/EmbeddedImages.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/JpegReader.h"
#include "imageio/LibraryMessages.h"
#include "imageio/PngDecoder.h"
#include "imageio/TgaDecoder.h"
#include "imageio/TiffReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtNumeric>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Every header read, process-wide: a plan and its decode should read a file's header once.
std::atomic<qint64> headerReadCount{0};

// The toolkit's own TGA plug-in is found before ours for ".tga" files, and it refuses
// grayscale, colour-mapped and run-length files, so TGA goes to our decoder first.
bool isTga(const QString &name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("tga"), Qt::CaseInsensitive) == 0;
}

// The toolkit's default limit (256 MB) refuses ordinary 8192 x 8192 textures. Set
// once, so readers on several threads never write it while others read it.
void prepareReaders()
{
    static const bool prepared = [] {
        QImageReader::setAllocationLimit(SourceImageReader::kAllocationLimitMB);
        LibraryMessages::route();
        return true;
    }();
    Q_UNUSED(prepared);
    ImageFormatPlugins::ensureRegistered();
}

// Bytes a pixel of `format` takes, counted as at least the four most decoders give.
int budgetBytesPerPixel(QImage::Format format)
{
    return std::max(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// Refuses an image whose decoded pixels alone (`needed` bytes) would not fit the memory
// budget, or that is over the size bound.
Result fitsBudget(const QSize &size, qint64 needed)
{
    if (needed > MemoryBudget::bytes())
        return Result::failure(QStringLiteral("a %1 x %2 image needs %3, more than the memory budget of %4")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(MemoryBudget::megabytes(needed), MemoryBudget::megabytes(MemoryBudget::bytes())));
    return SourceImageReader::withinSizeBound(size);
}

quint32 littleEndian32(const QByteArray &bytes, int at)
{
    return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 | quint32(uchar(bytes[at + 2])) << 16
        | quint32(uchar(bytes[at + 3])) << 24;
}

// An XBM file is C text: the pixel bytes as hexadecimal numbers between braces. The toolkit's
// reader fills what a cut file lacks with blank pixels.
Result xbmTruncation(QIODevice *device, qint64 start, const QSize &claimed)
{
    const QByteArray text = DeviceBytes::at(device, start, device->size() - start);
    const qsizetype open = text.indexOf('{');
    const qsizetype close = text.indexOf('}', open);
    if (open < 0 || close < 0)
        return Result::failure(QStringLiteral("Truncated XBM file: no closing brace"));
    const qint64 needed = qint64((claimed.width() + 7) / 8) * claimed.height();
    const qint64 held = text.mid(open, close - open).toLower().count("0x");
    if (held < needed)
        return Result::failure(QStringLiteral("Truncated XBM file: %1 of %2 bytes of pixels").arg(held).arg(needed));
    return Result();
}

// The toolkit's BMP, GIF and XBM readers hand back a cut file as if it were whole, without
// a word: an uncompressed BMP must hold every row its header promises, a GIF must end on its
// trailer byte, an XBM must hold every byte its size asks for.
Result truncation(QIODevice *device, qint64 start, const QByteArray &format, const QSize &claimed)
{
    const qint64 size = device->size() - start;
    if (format == "bmp") {
        const QByteArray header = DeviceBytes::at(device, start, 34);
        if (header.size() < 34)
            return Result();
        const qint64 width = qint32(littleEndian32(header, 18));
        const qint64 height = qAbs(qint64(qint32(littleEndian32(header, 22))));
        const int bits = uchar(header[28]) | uchar(header[29]) << 8;
        const quint32 compression = littleEndian32(header, 30);
        const bool uncompressed = compression == 0 || compression == 3;
        if (!uncompressed || width <= 0)
            return Result();
        // A hostile header's row size times its height can pass any 64-bit figure: past the
        // file's size is all that matters.
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        qint64 needed = 0;
        if (qMulOverflow(rowBytes, height, &needed) || qAddOverflow(needed, qint64(littleEndian32(header, 10)), &needed))
            return Result::failure(QStringLiteral("Truncated BMP file: %1 bytes, far fewer than its header claims").arg(size));
        if (size < needed)
            return Result::failure(QStringLiteral("Truncated BMP file: %1 of %2 bytes").arg(size).arg(needed));
        return Result();
    }
    if (format == "png")
        return PngDecoder::truncation(device, start);
    if (format == "gif") {
        const QByteArray last = DeviceBytes::at(device, device->size() - 1, 1);
        if (last.size() == 1 && last[0] != 0x3B)
            return Result::failure(QStringLiteral("Truncated GIF file: no trailer"));
        return Result();
    }
    if (format == "xbm" && claimed.isValid())
        return xbmTruncation(device, start, claimed);
    return Result();
}

// The size a file claims. The GIF reader reports its first frame, while decoding takes the
// whole logical screen that the header names; an icon container's directory may claim less
// than the images it holds say of themselves.
QSize claimedSize(QIODevice *device, qint64 start, QImageReader &reader, const EmbeddedImages::Survey &embedded)
{
    const QSize size = reader.size();
    if (embedded.largest.isValid())
        return size.isValid() ? size.expandedTo(embedded.largest) : embedded.largest;
    if (reader.format() != "gif")
        return size;
    const QByteArray screen = DeviceBytes::at(device, start + 6, 4);
    if (screen.size() < 4)
        return size;
    const auto byte = [&screen](int index) { return int(quint8(screen.at(index))); };
    return size.expandedTo(QSize(byte(0) | byte(1) << 8, byte(2) | byte(3) << 8));
}

// The checks every decoded image passes before it is used. Decoders hand back what they
// got of a truncated or corrupt file with a warning only; whatever a container held, the
// image used is never larger than its file claimed.
Result accept(const QImage &decoded, const QSize &claimed, const Result &undamaged, QImage *image)
{
    if (!undamaged)
        return undamaged;
    if (claimed.isValid() && (decoded.width() > claimed.width() || decoded.height() > claimed.height()))
        return Result::failure(QStringLiteral("decoded at %1 x %2 where the file claims %3 x %4")
                                   .arg(decoded.width())
                                   .arg(decoded.height())
                                   .arg(claimed.width())
                                   .arg(claimed.height()));
    if (const Result fits = fitsBudget(decoded.size(),
                                       MemoryBudget::imageBytes(decoded.size(), budgetBytesPerPixel(decoded.format())));
        !fits)
        return fits;
    *image = decoded;
    return Result();
}

// The toolkit's icon readers hand their embedded PNGs to its own PNG reader, which leaves
// libpng printing on the error stream: ours decodes each first, and a damaged one refuses
// the file in libpng's words.
Result checkEmbeddedPngs(QIODevice *device, const QList<EmbeddedImages::Png> &pngs)
{
    for (const EmbeddedImages::Png &png : pngs) {
        QByteArray bytes = DeviceBytes::at(device, png.at, qMin(png.length, device->size() - png.at));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage image;
        if (const Result decoded = PngDecoder::decode(&buffer, &image); !decoded)
            return decoded.prefixed(png.name + QStringLiteral(": "));
    }
    return Result();
}

// What the toolkit's reader claims of a file: its size, counted at four bytes a pixel (what
// most of its decoders give; the reader's allocation limit bounds the rest), and the images a
// container embeds. The pixel format the reader announces is not asked: the JPEG reader leaves
// it uninitialised for some damaged files.
SourceDescription toolkitDescription(QIODevice *device)
{
    const qint64 start = device->pos();
    SourceDescription description;
    description.reader = SourceDescription::Reader::Toolkit;
    description.embedded = EmbeddedImages::survey(device, start);
    QImageReader reader(device);
    description.size = claimedSize(device, start, reader, description.embedded);
    description.decodedBytes = MemoryBudget::imageBytes(description.size, 4);
    device->seek(start);
    return description;
}

Result readWithToolkit(QIODevice *device, const SourceDescription &description, QImage *image)
{
    const qint64 start = device->pos();
    // The format comes from the content: a format named after the suffix would be trusted
    // blindly, and libpng prints its complaint about a file that is not PNG at all.
    QImageReader reader(device);
    const QSize claimed = description.size;
    if (claimed.isValid()) {
        if (const Result fits = fitsBudget(claimed, description.decodedBytes); !fits)
            return fits;
    }
    if (!description.embedded.directory)
        return description.embedded.directory;
    if (const Result pngs = checkEmbeddedPngs(device, description.embedded.pngs); !pngs)
        return pngs;
    if (!device->isSequential()) {
        if (const Result whole = truncation(device, start, reader.format(), claimed); !whole)
            return whole;
    }
    const DecoderWarnings warnings;
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return Result::failure(reader.errorString());
    return accept(decoded, claimed, warnings.undamaged(), image);
}

// PNG goes to our decoder whatever the file's name: the toolkit's leaves libpng printing
// its errors on the error stream.
Result readPng(QIODevice *device, const SourceDescription &description, QImage *image)
{
    // Sixteen-bit colour decodes at eight bytes a pixel: the description counts it so.
    const QSize claimed = description.size;
    if (claimed.isValid()) {
        if (const Result fits = fitsBudget(claimed, description.decodedBytes); !fits)
            return fits;
    }
    if (!device->isSequential()) {
        if (const Result whole = PngDecoder::truncation(device, device->pos()); !whole)
            return whole;
    }
    // libpng stops at damage with an error; what it only warns about (a checksum wrong in an
    // ancillary chunk, a text or time chunk out of its rules) is harmless, and its warning
    // reaches the message handler as a note.
    QImage decoded;
    if (const Result ours = PngDecoder::decode(device, &decoded); !ours)
        return ours;
    return accept(decoded, claimed, Result(), image);
}

// TIFF goes to libtiff directly whatever the file's name: the toolkit's reader turns planar
// and 16-bit layouts it does not know into garbage, and floating point into 8 bits.
Result readTiff(QIODevice *device, const QString &name, const SourceDescription &description, const FloatRange &range,
                QImage *image)
{
    if (!description.refusal.isEmpty())
        return Result::failure(description.refusal);
    return TiffReader::read(device, name, range, image);
}

// JPEG goes to libjpeg directly: not every build of the toolkit has a JPEG plug-in.
Result readJpeg(QIODevice *device, const SourceDescription &description, QImage *image)
{
    if (description.size.isValid()) {
        if (const Result fits = fitsBudget(description.size, description.decodedBytes); !fits)
            return fits;
    }
    QImage decoded;
    if (const Result read = JpegReader::read(device, &decoded); !read)
        return read;
    return accept(decoded, description.size, Result(), image);
}

// Our decoder first; a file it refuses may hold another format under a .tga name, which
// the toolkit then reads. If neither reads it, our decoder's reason is the one that fits.
Result readTga(QIODevice *device, const SourceDescription &description, QImage *image)
{
    const bool ours = description.reader == SourceDescription::Reader::Tga;
    if (ours) {
        if (const Result fits = fitsBudget(description.size, description.decodedBytes); !fits)
            return fits;
    }
    const qint64 start = device->pos();
    const Result decoded = TgaDecoder::decode(device, image);
    if (decoded)
        return decoded;
    if (!device->seek(start))
        return decoded.prefixed(QStringLiteral("Not a TGA image Vantrel can read: "));
    // A header our decoder took says nothing of what the toolkit reads: that one is read now.
    if (ours)
        ++headerReadCount;
    if (readWithToolkit(device, ours ? toolkitDescription(device) : description, image))
        return Result();
    return decoded.prefixed(QStringLiteral("Not a TGA image Vantrel can read: "));
}

// A .dds or .ktx2 texture's top level, its header's size checked first.
Result readGpuTexture(QIODevice *device, const SourceDescription &description, QImage *image)
{
    if (!description.refusal.isEmpty())
        return Result::failure(description.refusal);
    if (const Result fits = fitsBudget(description.size, description.decodedBytes); !fits)
        return fits;
    return GpuTextureReader::read(device, description.gpu, image);
}

// OpenEXR by its name, or by its content whatever its name.
bool isExr(QIODevice *device, const QString &name)
{
    return ExrReader::isExr(name) || ExrReader::canDecode(device);
}

SourceDescription describeFormat(QIODevice *device, const QString &name)
{
    using Reader = SourceDescription::Reader;
    SourceDescription description;
    if (isExr(device, name)) {
        const ExrReader::Header exr = ExrReader::header(device);
        description.reader = Reader::OpenExr;
        description.size = exr.size;
        description.decodedBytes = MemoryBudget::floatImageBytes(exr.size, exr.channels);
        description.floatingPoint = true;
    } else if (TiffReader::canDecode(device)) {
        const TiffReader::Header tiff = TiffReader::header(device, name);
        description.reader = Reader::Tiff;
        description.size = tiff.size;
        description.decodedBytes = tiff.decodedBytes;
        description.floatingPoint = tiff.floatingPoint;
        description.refusal = tiff.refusal;
        description.rows.wholeImageOnly = tiff.wholeImageOnly;
    } else if (PngDecoder::canDecode(device)) {
        const PngDecoder::Header png = PngDecoder::header(device);
        description.reader = Reader::Png;
        description.size = png.size;
        description.decodedBytes = MemoryBudget::imageBytes(png.size, budgetBytesPerPixel(png.format));
        description.rows.interlaced = png.interlaced;
    } else if (GpuTextureReader::canRead(device)) {
        description.reader = Reader::GpuTexture;
        if (const Result read = GpuTextureReader::header(device, &description.gpu); !read) {
            description.refusal = read.reason();
        } else {
            description.size = description.gpu.size;
            description.decodedBytes = GpuTextureReader::heldBytes(description.gpu);
        }
    } else if (const QSize tga = isTga(name) ? TgaDecoder::size(device) : QSize(); tga.isValid()) {
        description.reader = Reader::Tga;
        description.size = tga;
        description.decodedBytes = MemoryBudget::imageBytes(tga, 4);
        description.rows.bottomUp = TgaDecoder::bottomUp(device);
        description.rows.runLength = TgaDecoder::runLength(device);
    } else if (JpegReader::canDecode(device)) {
        description.reader = Reader::Jpeg;
        description.size = JpegReader::size(device);
        description.decodedBytes = MemoryBudget::imageBytes(description.size, 4);
    } else {
        return toolkitDescription(device);
    }
    return description;
}

// What the file's header says of it, read once; the device is left where it was.
SourceDescription describeDevice(QIODevice *device, const QString &name)
{
    ++headerReadCount;
    const qint64 start = device->pos();
    const SourceDescription description = describeFormat(device, name);
    device->seek(start);
    return description;
}

Result readSource(QIODevice *device, const QString &name, const SourceDescription &description, QImage *image,
                  const FloatRange &range)
{
    switch (description.reader) {
    case SourceDescription::Reader::OpenExr:
        return ExrReader::read(device, name, range, image);
    case SourceDescription::Reader::Tiff:
        return readTiff(device, name, description, range, image);
    case SourceDescription::Reader::Png:
        return readPng(device, description, image);
    case SourceDescription::Reader::GpuTexture:
        return readGpuTexture(device, description, image);
    case SourceDescription::Reader::Jpeg:
        return readJpeg(device, description, image);
    default:
        return isTga(name) ? readTga(device, description, image) : readWithToolkit(device, description, image);
    }
}

} // namespace

SourceDescription SourceImageReader::describe(const QString &path)
{
    prepareReaders();
    QFile file;
    SourceDescription none;
    none.reader = SourceDescription::Reader::None;
    if (!RegularFile::open(path, &file))
        return none;
    try {
        return describeDevice(&file, path);
    } catch (const std::bad_alloc &) {
        return none;
    }
}

QSize SourceImageReader::size(const QString &path)
{
    return describe(path).size;
}

qint64 SourceImageReader::headerReads()
{
    return headerReadCount.load();
}

Result SourceImageReader::read(const QString &path, QImage *image, const FloatRange &range,
                               const SourceDescription &described)
{
    QFile file;
    if (const Result opened = RegularFile::open(path, &file); !opened)
        return opened;
    return read(&file, path, image, range, described);
}

Result SourceImageReader::read(QIODevice *device, const QString &name, QImage *image, const FloatRange &range,
                               const SourceDescription &described)
{
    // Said plainly: the decoders would call an empty file a format they do not know.
    if (!device->isSequential() && device->size() == 0)
        return Result::failure(QStringLiteral("The file is empty (0 bytes)"));
    prepareReaders();
    // Wherever memory runs out on the way, in a decoder or the toolkit, the reason says so.
    try {
        const bool known = described.isRead() && described.reader != SourceDescription::Reader::None;
        return readSource(device, name, known ? described : describeDevice(device, name), image, range);
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    }
}

Result SourceImageReader::withinSizeBound(const QSize &size)
{
    if (size.width() > MemoryBudget::kMaxSide || size.height() > MemoryBudget::kMaxSide)
        return Result::failure(QStringLiteral("a %1 x %2 image, over the largest of %3 x %3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(MemoryBudget::kMaxSide));
    return Result();
}

bool SourceImageReader::ranOutOfMemory(const Result &read)
{
    return read.failed() && read.reason().startsWith(QLatin1String("not enough memory"));
}
