#include "imageio/RowWriter.h"

#include "imageio/BmpRowWriter.h"
#include "imageio/GpuRowWriter.h"
#include "imageio/PngRowWriter.h"
#include "imageio/TgaRowWriter.h"
#include "imageio/TiffRowWriter.h"

#include <QFileInfo>
#include <QPixelFormat>

#include <algorithm>
#include <array>

namespace {

using Start = Result (*)(const QString &path, QIODevice *device, const RowLayout &layout,
                         PngWriter::Compression compression, const GpuTextureOptions &gpu, const Progress &progress,
                         std::unique_ptr<RowWriter> *writer);

struct Format {
    const char *suffix;
    Start start;
};

Result startPng(const QString &, QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                const GpuTextureOptions &, const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    return PngRowWriter::start(device, layout, compression, progress, writer);
}

Result startTiff(const QString &, QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                 const GpuTextureOptions &, const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    return TiffRowWriter::start(device, layout, compression, progress, writer);
}

Result startTga(const QString &, QIODevice *device, const RowLayout &layout, PngWriter::Compression,
                const GpuTextureOptions &, const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    return TgaRowWriter::start(device, layout, progress, writer);
}

Result startBmp(const QString &, QIODevice *device, const RowLayout &layout, PngWriter::Compression,
                const GpuTextureOptions &, const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    return BmpRowWriter::start(device, layout, progress, writer);
}

Result startGpu(const QString &path, QIODevice *device, const RowLayout &layout, PngWriter::Compression,
                const GpuTextureOptions &gpu, const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    return GpuRowWriter::start(path, device, layout, gpu, progress, writer);
}

constexpr std::array<Format, 7> kFormats = {{
    {"png", startPng},
    {"tif", startTiff},
    {"tiff", startTiff},
    {"tga", startTga},
    {"bmp", startBmp},
    {"dds", startGpu},
    {"ktx2", startGpu},
}};

const Format *formatOf(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    const auto found = std::find_if(kFormats.begin(), kFormats.end(),
                                    [&suffix](const Format &format) { return suffix == format.suffix; });
    return found == kFormats.end() ? nullptr : &*found;
}

} // namespace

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
    return QImage::toPixelFormat(format).bitsPerPixel() == 64 ? 16 : 8;
}

RowWriter::~RowWriter() = default;

QString RowWriter::wholeOnly(const QString &path, const GpuTextureOptions &gpu, int depth)
{
    const Format *format = formatOf(path);
    if (!format)
        return QStringLiteral("a .%1 file").arg(QFileInfo(path).suffix().toLower());
    if (!GpuTextureOptions::isGpuPath(path))
        return QString();
    if (gpu.mips)
        return QStringLiteral("a texture with mipmaps");
    if (gpu.encodingAt(depth) != GpuTextureOptions::Encoding::None)
        return QStringLiteral("a %1 texture").arg(GpuTextureOptions::nameOf(gpu.encodingAt(depth)).toUpper());
    if (gpu.supercompression == GpuTextureOptions::Supercompression::Zstd)
        return QStringLiteral("a zstd-compressed texture");
    return QString();
}

Result RowWriter::start(const QString &path, QIODevice *device, const RowLayout &layout,
                        PngWriter::Compression compression, const GpuTextureOptions &gpu,
                        std::unique_ptr<RowWriter> *writer, const Progress &progress)
{
    if (layout.size.isEmpty())
        return Result::failure(QStringLiteral("there is no image to write"));
    if (const QString whole = wholeOnly(path, gpu, layout.depth()); !whole.isEmpty())
        return Result::failure(QStringLiteral("%1 is written whole, not band by band").arg(whole));
    return formatOf(path)->start(path, device, layout, compression, gpu, progress, writer);
}

QImage RowWriter::directColour(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        return image;
    }
}

Result RowWriter::writeImage(const QImage &image)
{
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
