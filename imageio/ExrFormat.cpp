// OpenEXR: known by its name or its content whatever its name, read by OpenEXR and mapped
// onto 16 bits by a range; not written.
#include "base/MemoryBudget.h"
#include "imageio/ExrReader.h"
#include "imageio/ImageFormat.h"
#include "imageio/LibraryRowReader.h"
#include "imageio/SourceDescription.h"

namespace {

bool identifies(QIODevice *device, const QString &name)
{
    return ExrReader::isExr(name) || ExrReader::canDecode(device);
}

void describe(QIODevice *device, const QString &, SourceDescription *description)
{
    const ExrReader::Header exr = ExrReader::header(device);
    description->size = exr.size;
    description->decodedBytes = MemoryBudget::floatImageBytes(exr.size, exr.channels);
    description->floatingPoint = true;
}

Result read(QIODevice *device, const QString &name, const SourceDescription &, const FloatRange &range, QImage *image)
{
    return ExrReader::read(device, name, range, image);
}

Result openRows(std::unique_ptr<QFile> file, const FloatRange &range, std::unique_ptr<RowReader> *reader)
{
    return LibraryRowReader<ExrReader::Rows>::open(std::move(file), range, reader);
}

} // namespace

const ImageFormat &exrFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("OpenEXR");
        format.suffixes = {QStringLiteral("exr")};
        // Its name wins over the bytes other readers look for.
        format.precedence = -1;
        format.identifies = identifies;
        format.describe = describe;
        format.read = read;
        format.openRows = openRows;
        return format;
    }();
    return kFormat;
}
