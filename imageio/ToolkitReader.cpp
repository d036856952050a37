#include "imageio/ToolkitReader.h"

#include "base/DeviceBytes.h"
#include "base/MemoryBudget.h"
#include "imageio/DecodeBounds.h"
#include "imageio/DecoderWarnings.h"
#include "imageio/ImageFormats.h"
#include "imageio/PngDecoder.h"

#include <QBuffer>
#include <QImageReader>

namespace {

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
    return size.expandedTo(QSize(DeviceBytes::littleEndianAt<quint16>(screen, 0), DeviceBytes::littleEndianAt<quint16>(screen, 2)));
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

// The toolkit's readers of some formats hand back a cut file as if it were whole, without a
// word: those formats' rows say what a whole file holds.
Result truncation(QIODevice *device, qint64 start, const QByteArray &format, const QSize &claimed)
{
    const ImageFormat *row = ImageFormats::ofSuffix(QString::fromLatin1(format));
    if (device->isSequential() || !row || !row->truncation)
        return Result();
    return row->truncation(device, start, claimed);
}

} // namespace

// Its size, counted at four bytes a pixel (what most of its decoders give; the reader's
// allocation limit bounds the rest), and the images a container embeds. The pixel format the
// reader announces is not asked: the JPEG reader leaves it uninitialised for some damaged files.
SourceDescription ToolkitReader::describe(QIODevice *device)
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

Result ToolkitReader::read(QIODevice *device, const SourceDescription &description, QImage *image)
{
    const qint64 start = device->pos();
    // The format comes from the content: a format named after the suffix would be trusted
    // blindly, and libpng prints its complaint about a file that is not PNG at all.
    QImageReader reader(device);
    const QSize claimed = description.size;
    if (claimed.isValid()) {
        if (const Result fits = DecodeBounds::fits(claimed, description.decodedBytes); !fits)
            return fits;
    }
    if (!description.embedded.directory)
        return description.embedded.directory;
    if (const Result pngs = checkEmbeddedPngs(device, description.embedded.pngs); !pngs)
        return pngs;
    if (const Result whole = truncation(device, start, reader.format(), claimed); !whole)
        return whole;
    const DecoderWarnings warnings;
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return Result::failure(reader.errorString());
    return DecodeBounds::accept(decoded, claimed, warnings.undamaged(), image);
}
