/*
 * Writes BMP headers and encodes pixel rows for a bottom-up row writer. start() picks the pixel
 * layout, 8-bit gray, 24-bit BGR or 32-bit with alpha, checks that the sizes fit, writes the
 * headers and only then creates the writer. After that, converted() brings rows to the QImage
 * format that encodeRow() reads, and encodeRow() lays one row out as file bytes. Both switch on
 * the layout chosen at the start, so the three must stay in step with the headers.
 */
#include "imageio/BmpRowWriter.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kFileHeaderSize = 14;
constexpr quint32 kInfoHeaderSize = 40; // BITMAPINFOHEADER
constexpr quint32 kV5HeaderSize = 124; // BITMAPV5HEADER
constexpr quint32 kPlainRgb = 0;
constexpr quint32 kBitFields = 3;
constexpr quint32 kSRgb = 0x73524742; // 'sRGB'
constexpr quint32 kPerceptualIntent = 4; // LCS_GM_IMAGES
constexpr int kGrayLevels = 256;
// What the toolkit's writer puts for an image without a density: 72 dpi.
constexpr qint32 kDefaultDotsPerMeter = 2834;

// Rows are padded to 4 bytes.
qint64 rowBytesOf(int width, int bitsPerPixel)
{
    // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
    // bytes, one of them padding.
    return (qint64(width) * bitsPerPixel + 31) / 32 * 4;
}

// `offset` is the size of everything before the pixels, gray table included, so the file size is
// that plus the pixel bytes.
void writeFileHeader(QDataStream &out, quint32 offset, quint32 pixelBytes)
{
    // Raw bytes, so the stream's byte order does not touch the signature.
    out.writeRawData("BM", 2);
    out << quint32(offset + pixelBytes) << quint16(0) << quint16(0) << offset;
}

// Only this larger header is used for pixels with alpha, since it has a mask naming the alpha
// byte.
QByteArray v5Headers(const RowLayout &layout, quint32 pixelBytes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    writeFileHeader(out, kFileHeaderSize + kV5HeaderSize, pixelBytes);
    // The stream writes each value at the width of its C++ type, so the casts fix the field sizes.
    // A positive height declares the rows as stored from the bottom up.
    out << kV5HeaderSize << qint32(layout.size.width()) << qint32(layout.size.height()) << quint16(1) << quint16(32)
        << kBitFields << pixelBytes << qint32(layout.dotsPerMeterX) << qint32(layout.dotsPerMeterY) << quint32(0)
        << quint32(0);
    // The masks for red, green, blue and alpha, in that order; they match the little-endian ARGB
    // words that encodeRow() writes.
    out << quint32(0x00FF0000) << quint32(0x0000FF00) << quint32(0x000000FF) << quint32(0xFF000000) << kSRgb;
    for (int i = 0; i < 9 + 3; ++i) // the colour space end points and gammas, unused with sRGB
        out << quint32(0);
    out << kPerceptualIntent << quint32(0) << quint32(0) << quint32(0);
    return bytes;
}

// The plain info header, and for 8-bit indices their gray table.
QByteArray plainHeaders(const RowLayout &layout, int bitsPerPixel, quint32 pixelBytes)
{
    // 256 entries of 4 bytes put gray pixels at 14 + 40 + 1024 = 1078; 24-bit pixels have no table
    // and start at 54.
    const quint32 colours = bitsPerPixel == 8 ? kGrayLevels : 0;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    writeFileHeader(out, kFileHeaderSize + kInfoHeaderSize + colours * 4, pixelBytes);
    out << kInfoHeaderSize << qint32(layout.size.width()) << qint32(layout.size.height()) << quint16(1)
        << quint16(bitsPerPixel) << kPlainRgb << pixelBytes
        << qint32(layout.dotsPerMeterX ? layout.dotsPerMeterX : kDefaultDotsPerMeter)
        << qint32(layout.dotsPerMeterY ? layout.dotsPerMeterY : kDefaultDotsPerMeter) << colours << colours;
    // Entry n is the gray n, so a Grayscale8 byte serves as its own index and needs no
    // translation.
    for (quint32 level = 0; level < colours; ++level)
        out << quint8(level) << quint8(level) << quint8(level) << quint8(0);
    return bytes;
}

} // namespace

BmpRowWriter::BmpRowWriter(QIODevice *device, const RowLayout &layout, Pixels pixels, qint64 rowsStart,
                           qint64 rowBytes, const Progress &progress)
    : BottomUpRowWriter(device, layout, rowsStart, rowBytes, progress), m_pixels(pixels)
{
}

// On failure `writer` is left untouched, though some header bytes may already have reached the
// device.
Result BmpRowWriter::start(QIODevice *device, const RowLayout &layout, const Progress &progress,
                           std::unique_ptr<RowWriter> *writer)
{
    // Alpha is tested first, so any layout that has it gets 32 bits; everything else that is not
    // Grayscale8 is written as 24-bit colour.
    const Pixels pixels = layout.hasAlpha() ? Pixels::Argb32
        : layout.format == QImage::Format_Grayscale8 ? Pixels::Gray8
                                                     : Pixels::Rgb24;
    const int bitsPerPixel = pixels == Pixels::Argb32 ? 32 : pixels == Pixels::Gray8 ? 8 : 24;
    const qint64 rowBytes = rowBytesOf(layout.size.width(), bitsPerPixel);
    // The size fields are 32 bits, and readers take them as signed.
    if (rowBytes * layout.size.height() > 0x7FFFFFFF - qint64(kFileHeaderSize + kV5HeaderSize + kGrayLevels * 4))
        return Result::failure(
            QStringLiteral("BMP cannot hold an image of %1 x %2").arg(layout.size.width()).arg(layout.size.height()));
    const quint32 pixelBytes = quint32(rowBytes * layout.size.height());
    const QByteArray headers = pixels == Pixels::Argb32 ? v5Headers(layout, pixelBytes)
                                                        : plainHeaders(layout, bitsPerPixel, pixelBytes);
    // A short write counts as a failure too, since the rows are placed on the assumption that the
    // headers are complete.
    if (device->write(headers) != headers.size())
        return Result::failure(device->errorString());
    // A sequential device has no usable position, so the header length stands in. Elsewhere the
    // position is taken after the headers, which also holds when the image does not begin at the
    // device's start.
    const qint64 rowsStart = device->isSequential() ? headers.size() : device->pos();
    writer->reset(new BmpRowWriter(device, layout, pixels, rowsStart, rowBytes, progress));
    return Result();
}

QImage BmpRowWriter::converted(const QImage &rows) const
{
    switch (m_pixels) {
    case Pixels::Gray8:
        return rows;
    case Pixels::Rgb24:
        // Still 4 bytes a pixel, so encodeRow() can read it as QRgb; the fourth byte is dropped
        // there.
        return rows.convertToFormat(QImage::Format_RGB32);
    case Pixels::Argb32:
        break;
    }
    // Straight (not premultiplied) pixels.
    return rows.convertToFormat(QImage::Format_ARGB32);
}

// Fills one whole padded row at `out`, which must have room for rowBytesOf() bytes. `pixels` must
// have come through converted(), as the casts below depend on its format.
void BmpRowWriter::encodeRow(const QImage &pixels, int y, char *out) const
{
    const int width = pixels.width();
    switch (m_pixels) {
    case Pixels::Gray8:
        std::memcpy(out, pixels.constScanLine(y), size_t(width));
        // The padding is zeroed so that no leftover buffer bytes reach the file.
        std::memset(out + width, 0, size_t(rowBytesOf(width, 8) - width));
        return;
    case Pixels::Argb32: {
        // Each pixel little-endian: the blue, green, red and alpha bytes the bit fields name.
        const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        // No padding is needed here, as 4 bytes a pixel already end on a 4-byte boundary.
        for (int x = 0; x < width; ++x)
            qToLittleEndian(in[x], out + 4 * x);
        return;
    }
    case Pixels::Rgb24:
        break;
    }
    const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
    char *at = out;
    for (int x = 0; x < width; ++x) {
        *at++ = static_cast<char>(qBlue(in[x]));
        *at++ = static_cast<char>(qGreen(in[x]));
        *at++ = static_cast<char>(qRed(in[x]));
    }
    // Between 0 and 3 bytes are left: a width of 5 uses 15 of 16, a width of 4 uses all 12.
    std::memset(at, 0, size_t(rowBytesOf(width, 24) - 3 * qint64(width)));
}
