// BMP: read by the toolkit, which hands back a cut file as if it were whole, so the rows its
// header promises are checked first; written by our row writer at 8 bits.
#include "base/DeviceBytes.h"
#include "imageio/BmpRowWriter.h"
#include "imageio/ImageFormat.h"

#include <QIODevice>
#include <QtNumeric>

namespace {

// An uncompressed BMP must hold every row its header promises.
Result truncation(QIODevice *device, qint64 start, const QSize &)
{
    const qint64 size = device->size() - start;
    const QByteArray header = DeviceBytes::at(device, start, 34);
    if (header.size() < 34)
        return Result();
    const qint64 width = DeviceBytes::littleEndianAt<qint32>(header, 18);
    const qint64 height = qAbs(qint64(DeviceBytes::littleEndianAt<qint32>(header, 22)));
    const int bits = DeviceBytes::littleEndianAt<quint16>(header, 28);
    const quint32 compression = DeviceBytes::littleEndianAt<quint32>(header, 30);
    const bool uncompressed = compression == 0 || compression == 3;
    if (!uncompressed || width <= 0)
        return Result();
    // A hostile header's row size times its height can pass any 64-bit figure: past the
    // file's size is all that matters.
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    qint64 needed = 0;
    if (qMulOverflow(rowBytes, height, &needed)
        || qAddOverflow(needed, qint64(DeviceBytes::littleEndianAt<quint32>(header, 10)), &needed))
        return Result::failure(QStringLiteral("Truncated BMP file: %1 bytes, far fewer than its header claims").arg(size));
    if (size < needed)
        return Result::failure(QStringLiteral("Truncated BMP file: %1 of %2 bytes").arg(size).arg(needed));
    return Result();
}

Result startRows(QIODevice *device, const RowLayout &layout, const WriteOptions &, const Progress &progress,
                 std::unique_ptr<RowWriter> *writer)
{
    return BmpRowWriter::start(device, layout, progress, writer);
}

} // namespace

const ImageFormat &bmpFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("BMP");
        format.suffixes = {QStringLiteral("bmp")};
        format.truncation = truncation;
        format.depths = {8};
        format.startRows = startRows;
        format.savedFromWindow = true;
        return format;
    }();
    return kFormat;
}
