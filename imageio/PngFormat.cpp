// PNG: read by our libpng decoder whatever the file's name (the toolkit's leaves libpng
// printing its errors on the error stream), written by our row writer at 8 or 16 bits.
#include "base/MemoryBudget.h"
#include "imageio/DecodeBounds.h"
#include "imageio/ImageFormat.h"
#include "imageio/PngDecoder.h"
#include "imageio/PngRowReader.h"
#include "imageio/PngRowWriter.h"
#include "imageio/SourceDescription.h"

namespace {

bool identifies(QIODevice *device, const QString &)
{
    return PngDecoder::canDecode(device);
}

void describe(QIODevice *device, const QString &, SourceDescription *description)
{
    const PngDecoder::Header png = PngDecoder::header(device);
    description->size = png.size;
    // Sixteen-bit colour decodes at eight bytes a pixel: the description counts it so.
    description->decodedBytes = MemoryBudget::imageBytes(png.size, DecodeBounds::bytesPerPixel(png.format));
    description->rows.interlaced = png.interlaced;
}

Result read(QIODevice *device, const QString &, const SourceDescription &description, const FloatRange &, QImage *image)
{
    const QSize claimed = description.size;
    if (claimed.isValid()) {
        if (const Result fits = DecodeBounds::fits(claimed, description.decodedBytes); !fits)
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
    return DecodeBounds::accept(decoded, claimed, Result(), image);
}

Result openRows(std::unique_ptr<QFile> file, const FloatRange &, std::unique_ptr<RowReader> *reader)
{
    return PngRowReader::open(std::move(file), reader);
}

Result startRows(QIODevice *device, const RowLayout &layout, const WriteOptions &options, const Progress &progress,
                 std::unique_ptr<RowWriter> *writer)
{
    return PngRowWriter::start(device, layout, options.compression, progress, writer);
}

} // namespace

const ImageFormat &pngFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("PNG");
        format.suffixes = {QStringLiteral("png")};
        format.identifies = identifies;
        format.describe = describe;
        format.read = read;
        format.openRows = openRows;
        format.truncation = [](QIODevice *device, qint64 start, const QSize &) { return PngDecoder::truncation(device, start); };
        format.depths = {8, 16};
        format.startRows = startRows;
        format.holdsPlanes = true;
        format.savedFromWindow = true;
        return format;
    }();
    return kFormat;
}
