// JPEG: read through libjpeg-turbo whatever the file's name, on every system alike (not every
// build of the toolkit has a JPEG plug-in); read whole; not written.
#include "base/MemoryBudget.h"
#include "imageio/DecodeBounds.h"
#include "imageio/ImageFormat.h"
#include "imageio/JpegReader.h"
#include "imageio/SourceDescription.h"

namespace {

bool identifies(QIODevice *device, const QString &)
{
    // Only peeks, so the next format tried sees the same bytes.
    return JpegReader::canDecode(device);
}

void describe(QIODevice *device, const QString &, SourceDescription *description)
{
    // Reads the rest of the device to parse the header, then seeks back; the size is invalid where
    // the header cannot be parsed.
    description->size = JpegReader::size(device);
    // Four bytes a pixel suits Format_RGB32; gray files, decoded to Format_Grayscale8, are counted
    // at the same rate.
    description->decodedBytes = MemoryBudget::imageBytes(description->size, 4);
}

Result read(QIODevice *device, const QString &, const SourceDescription &description, const FloatRange &, QImage *image)
{
    // Checked before decoding, so an image that does not fit is refused before its pixels are
    // allocated. Without a valid size the check is skipped, and JpegReader::read() gives the
    // reason if decoding fails.
    if (description.size.isValid()) {
        if (const Result fits = DecodeBounds::fits(description.size, description.decodedBytes); !fits)
            return fits;
    }
    // Decoded into a local image, so a failed decode leaves the caller's untouched.
    QImage decoded;
    if (const Result read = JpegReader::read(device, &decoded); !read)
        return read;
    return DecodeBounds::accept(decoded, description.size, Result(), image);
}

} // namespace

const ImageFormat &jpegFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("JPEG");
        format.suffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg")};
        format.identifies = identifies;
        format.describe = describe;
        format.read = read;
        format.readWhole = QStringLiteral("a JPEG image");
        return format;
    }();
    return kFormat;
}
