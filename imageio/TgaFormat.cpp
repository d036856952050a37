// TGA: known by its name alone (its header has no signature), read by our decoder first; a
// file it refuses may hold another format under a .tga name, which the toolkit then reads.
// Written by our row writer at 8 bits.
#include "base/MemoryBudget.h"
#include "imageio/DecodeBounds.h"
#include "imageio/ImageFormat.h"
#include "imageio/ImageFormats.h"
#include "imageio/SourceDescription.h"
#include "imageio/SourceImageReader.h"
#include "imageio/TgaDecoder.h"
#include "imageio/TgaRowReader.h"
#include "imageio/TgaRowWriter.h"
#include "imageio/ToolkitReader.h"

#include <QFileInfo>

namespace {

const ImageFormat &row();

// The toolkit's own TGA plug-in is found before ours for ".tga" files, and it refuses
// grayscale, colour-mapped and run-length files, so a file of that name goes to ours first.
bool identifies(QIODevice *, const QString &name)
{
    return ImageFormats::ofPath(name) == &row();
}

// A header ours does not take is described by the toolkit's reader, which reads the file if
// ours refuses it.
void describe(QIODevice *device, const QString &, SourceDescription *description)
{
    const QSize size = TgaDecoder::size(device);
    if (!size.isValid()) {
        const SourceDescription toolkit = ToolkitReader::describe(device);
        *description = toolkit;
        description->format = &row();
        return;
    }
    description->size = size;
    description->decodedBytes = MemoryBudget::imageBytes(size, 4);
    description->rows.bottomUp = TgaDecoder::bottomUp(device);
    description->rows.runLength = TgaDecoder::runLength(device);
}

// If neither reads it, our decoder's reason is the one that fits.
Result read(QIODevice *device, const QString &, const SourceDescription &description, const FloatRange &, QImage *image)
{
    const bool ours = description.reader == SourceDescription::Reader::Format;
    if (ours) {
        if (const Result fits = DecodeBounds::fits(description.size, description.decodedBytes); !fits)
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
        SourceImageReader::countHeaderRead();
    if (ToolkitReader::read(device, ours ? ToolkitReader::describe(device) : description, image))
        return Result();
    return decoded.prefixed(QStringLiteral("Not a TGA image Vantrel can read: "));
}

Result openRows(std::unique_ptr<QFile> file, const FloatRange &, std::unique_ptr<RowReader> *reader)
{
    return TgaRowReader::open(std::move(file), reader);
}

Result startRows(QIODevice *device, const RowLayout &layout, const WriteOptions &, const Progress &progress,
                 std::unique_ptr<RowWriter> *writer)
{
    return TgaRowWriter::start(device, layout, progress, writer);
}

const ImageFormat &row()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("TGA");
        format.suffixes = {QStringLiteral("tga")};
        format.precedence = 1;
        format.identifies = identifies;
        format.describe = describe;
        format.read = read;
        format.openRows = openRows;
        format.depths = {8};
        format.startRows = startRows;
        format.savedFromWindow = true;
        return format;
    }();
    return kFormat;
}

} // namespace

const ImageFormat &tgaFormat()
{
    return row();
}
