/*
 * Writes an uncompressed texture of one level band by band. start() puts the container's header on
 * the device before it hands out a writer, and write() appends each band behind it, so the rows
 * must come in order from the top. Each band goes through m_rows first, which may refuse it before
 * a byte is written, and finish() returns its verdict.
 */
#include "imageio/GpuRowWriter.h"

#include "gputex/GpuTextureEncoder.h"

#include <QIODevice>

#include <algorithm>

namespace {

// Bands of about this many bytes: the rows are only copied.
constexpr qint64 kBandBytes = 4 * 1024 * 1024;

} // namespace

GpuRowWriter::GpuRowWriter(QIODevice *device, const RowLayout &layout, const Progress &progress)
    : m_device(device), m_size(layout.size),
      m_pixels(layout.depth() == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888),
      m_rows(progress, layout)
{
}

Result GpuRowWriter::start(GpuContainer::Kind container, QIODevice *device, const RowLayout &layout,
                           const GpuTextureOptions &gpu, const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    GpuTexture texture;
    texture.format = GpuTextureEncoder::formatOf(gpu.encodingAt(layout.depth()), layout.depth());
    texture.width = layout.size.width();
    texture.height = layout.size.height();
    const QByteArray head = GpuContainer::uncompressedHead(container, texture, gpu);
    if (device->write(head) != head.size())
        return Result::failure(device->errorString());
    writer->reset(new GpuRowWriter(device, layout, progress));
    return Result();
}

int GpuRowWriter::bandRows() const
{
    const qint64 rowBytes = qint64(m_size.width()) * (m_pixels == QImage::Format_RGBA64 ? 8 : 4);
    // A row 1024 pixels wide at 8 bytes takes 8192 bytes, so a band has 512 rows, or the image's
    // height if that is less. Very wide rows still give one.
    return int(std::clamp<qint64>(kBandBytes / rowBytes, 1, std::max(1, m_size.height())));
}

Result GpuRowWriter::write(const QImage &rows)
{
    if (const Result taken = m_rows.take(rows); !taken)
        return taken;
    const QImage pixels = rows.convertToFormat(m_pixels);
    if (pixels.isNull())
        return Result::failure(QStringLiteral("not enough memory for a band of %1 x %2").arg(m_size.width()).arg(rows.height()));
    // Taken from the pixels, not from the scan line's stride, so the rows lie packed in the file.
    const qint64 rowBytes = qint64(pixels.width()) * (pixels.depth() / 8);
    for (int y = 0; y < pixels.height(); ++y) {
        if (m_device->write(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes) != rowBytes)
            return Result::failure(m_device->errorString());
    }
    return Result();
}

Result GpuRowWriter::finish()
{
    return m_rows.end();
}
