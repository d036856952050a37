// TIFF: read by libtiff directly whatever the file's name (the toolkit's reader turns planar
// and 16-bit layouts it does not know into garbage, and floating point into 8 bits), written
// by our row writer at 8 or 16 bits, deflated as PNG is.
#include "imageio/ImageFormat.h"
#include "imageio/LibraryRowReader.h"
#include "imageio/SourceDescription.h"
#include "imageio/TiffReader.h"
#include "imageio/TiffRowWriter.h"

namespace {

bool identifies(QIODevice *device, const QString &)
{
    return TiffReader::canDecode(device);
}

void describe(QIODevice *device, const QString &name, SourceDescription *description)
{
    const TiffReader::Header tiff = TiffReader::header(device, name);
    description->size = tiff.size;
    description->decodedBytes = tiff.decodedBytes;
    description->floatingPoint = tiff.floatingPoint;
    description->refusal = tiff.refusal;
    description->rows.wholeImageOnly = tiff.wholeImageOnly;
}

Result read(QIODevice *device, const QString &name, const SourceDescription &description, const FloatRange &range,
            QImage *image)
{
    if (!description.refusal.isEmpty())
        return Result::failure(description.refusal);
    return TiffReader::read(device, name, range, image);
}

Result openRows(std::unique_ptr<QFile> file, const FloatRange &range, std::unique_ptr<RowReader> *reader)
{
    return LibraryRowReader<TiffReader::Rows>::open(std::move(file), range, reader);
}

Result startRows(QIODevice *device, const RowLayout &layout, const WriteOptions &options, const Progress &progress,
                 std::unique_ptr<RowWriter> *writer)
{
    return TiffRowWriter::start(device, layout, options.compression, progress, writer);
}

} // namespace

const ImageFormat &tiffFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("TIFF");
        format.suffixes = {QStringLiteral("tif"), QStringLiteral("tiff")};
        format.identifies = identifies;
        format.describe = describe;
        format.read = read;
        format.openRows = openRows;
        format.depths = {8, 16};
        format.startRows = startRows;
        format.holdsPlanes = true;
        return format;
    }();
    return kFormat;
}
