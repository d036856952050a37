#include "imageio/PngWriter.h"

#include "imageio/PngRowWriter.h"

#include <QImage>

// zlib levels, measured on filtered texture rows with the filtered-data strategy:
// level 4 compresses them smaller than level 6 does, at a quarter of its time.
int PngWriter::zlibLevel(Compression compression)
{
    switch (compression) {
    case Compression::Fast:
        return 1;
    case Compression::Small:
        return 9;
    case Compression::Default:
        break;
    }
    return 4;
}

Result PngWriter::write(QIODevice *device, const QImage &image, Compression compression, const Progress &progress)
{
    if (image.isNull())
        return Result::failure(QStringLiteral("there is no image to write"));
    const QImage direct = RowWriter::directColour(image);
    if (direct.isNull())
        return Result::failure(QStringLiteral("not enough memory to encode a %1 x %2 PNG").arg(image.width()).arg(image.height()));
    std::unique_ptr<RowWriter> writer;
    if (const Result started = PngRowWriter::start(device, RowLayout::of(direct), compression, progress, &writer);
        !started)
        return started;
    return writer->writeImage(direct);
}
