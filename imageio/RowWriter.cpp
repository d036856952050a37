/*
 * Chooses a row writer by the path's suffix and feeds whole images through it. wholeOnly() looks
 * the format up and says what prevents band writing; start() relies on that answer before calling
 * the format's startRows. writeImage() then drives a started writer through write() for each band
 * and finish() at the end.
 */
#include "imageio/RowWriter.h"

#include "imageio/ImageFormats.h"

#include <QFileInfo>
#include <QPixelFormat>

#include <algorithm>

RowLayout RowLayout::of(const QImage &image)
{
    return {image.size(), image.format(), image.dotsPerMeterX(), image.dotsPerMeterY()};
}

bool RowLayout::hasAlpha() const
{
    return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
}

int RowLayout::depth() const
{
    // Goes by bits per pixel, not per component: four 16-bit components make 64 and give 16, while
    // 32-bit ARGB gives 8.
    return QImage::toPixelFormat(format).bitsPerPixel() == 64 ? 16 : 8;
}

RowWriter::~RowWriter() = default;

QString RowWriter::wholeOnly(const QString &path, const WriteOptions &options, int depth)
{
    const ImageFormat *format = ImageFormats::ofPath(path);
    if (!format || !format->isWritten())
        return QStringLiteral("a .%1 file").arg(QFileInfo(path).suffix().toLower());
    if (format->writtenWhole) {
        if (const QString whole = format->writtenWhole(options, depth); !whole.isEmpty())
            return whole;
    }
    return format->startRows ? QString() : QStringLiteral("a %1 file").arg(format->name);
}

Result RowWriter::start(const QString &path, QIODevice *device, const RowLayout &layout, const WriteOptions &options,
                        std::unique_ptr<RowWriter> *writer, const Progress &progress)
{
    if (layout.size.isEmpty())
        return Result::failure(QStringLiteral("there is no image to write"));
    // An unknown suffix or a format without startRows ends here, so the lookup below can be used
    // unchecked.
    if (const QString whole = wholeOnly(path, options, layout.depth()); !whole.isEmpty())
        return Result::failure(QStringLiteral("%1 is written whole, not band by band").arg(whole));
    return ImageFormats::ofPath(path)->startRows(device, layout, options, progress, writer);
}

QImage RowWriter::directColour(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // For these formats hasAlphaChannel() looks at the colour table, so a table with no
        // transparent entry gives RGB32.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        return image;
    }
}

Result RowWriter::writeImage(const QImage &image)
{
    // At least one row, or the loop would never advance. Ten rows in bands of 4 go as 4, 4 and 2.
    const int band = std::max(1, bandRows());
    for (int y = 0; y < image.height(); y += band) {
        const int rows = std::min(band, image.height() - y);
        // The band shares the image's pixels.
        const QImage view(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), image.format());
        if (const Result written = write(view); !written)
            return written;
    }
    return finish();
}
