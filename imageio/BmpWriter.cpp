/*
 * Turns an image into a 32-bit BMP in one forward pass. It refuses sizes the format's fields
 * cannot hold, converts to straight ARGB32, writes 138 bytes of headers and then the rows from
 * last to first. No seek is made, so the device need only accept writes in order. A failure part
 * way leaves what was already written on the device.
 */
#include "imageio/BmpWriter.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QtEndian>

namespace {

constexpr quint32 kFileHeaderSize = 14;
constexpr quint32 kInfoHeaderSize = 124; // BITMAPV5HEADER
constexpr quint32 kBitFields = 3;
constexpr quint32 kSRgb = 0x73524742; // 'sRGB'
constexpr quint32 kPerceptualIntent = 4; // LCS_GM_IMAGES

QByteArray headers(const QImage &image)
{
    // Fits 32 bits because writeWithAlpha() refuses larger images before it calls this. BMP rows
    // are padded to four bytes, which 4-byte pixels meet unaided.
    const quint32 pixelBytes = quint32(image.width()) * quint32(image.height()) * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(kFileHeaderSize + kInfoHeaderSize + pixelBytes) << quint16(0) << quint16(0)
        << quint32(kFileHeaderSize + kInfoHeaderSize);
    // A positive height declares the rows bottom-up, so it must agree with the row loop in
    // writeWithAlpha().
    out << kInfoHeaderSize << qint32(image.width()) << qint32(image.height()) << quint16(1) << quint16(32)
        << kBitFields << pixelBytes << qint32(image.dotsPerMeterX()) << qint32(image.dotsPerMeterY())
        << quint32(0) << quint32(0);
    out << quint32(0x00FF0000) << quint32(0x0000FF00) << quint32(0x000000FF) << quint32(0xFF000000) << kSRgb;
    for (int i = 0; i < 9 + 3; ++i) // the colour space end points and gammas, unused with sRGB
        out << quint32(0);
    out << kPerceptualIntent << quint32(0) << quint32(0) << quint32(0);
    return bytes;
}

} // namespace

// The bound leaves 2147483509 bytes for pixels: 23170 x 23170 takes 2147395600 and passes, 23171 x
// 23171 takes 2147580964 and is refused.
Result BmpWriter::writeWithAlpha(QIODevice *device, const QImage &image)
{
    // 32-bit fields: 4 bytes a pixel, and the size fields are 32 bits.
    if (qint64(image.width()) * image.height() * 4 > 0x7FFFFFFF - qint64(kFileHeaderSize + kInfoHeaderSize))
        return Result::failure(QStringLiteral("BMP cannot hold an image of %1 x %2").arg(image.width()).arg(image.height()));
    // Straight (not premultiplied) ARGB32 pixels, each stored little-endian: the blue,
    // green, red and alpha bytes the bit fields name.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    if (pixels.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 BMP").arg(image.width()).arg(image.height()));
    if (device->write(headers(pixels)) != kFileHeaderSize + kInfoHeaderSize)
        return Result::failure(device->errorString());
    QByteArray row(pixels.width() * 4, Qt::Uninitialized);
    for (int y = pixels.height() - 1; y >= 0; --y) {
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            qToLittleEndian(in[x], row.data() + 4 * x);
        if (device->write(row) != row.size())
            return Result::failure(device->errorString());
    }
    return Result();
}
