/*
 * Writes the header at once, then supplies the base class with the row size, pixel conversion, row
 * encoding and footer for the rest. The layout's alpha decides the header's depth, the bytes per
 * row and the pixel format, and these three must agree or the rows would not match the header.
 */
#include "imageio/TgaRowWriter.h"

#include "imageio/TgaHandler.h"

#include <QIODevice>

namespace {

constexpr int kHeaderSize = 18;
// sizeof counts the literal's closing NUL too: 8 zeros, 17 characters and the NUL make the 26
// bytes that trailer() returns.
constexpr char kFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";

void putLittleEndian16(char *at, int value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>((value >> 8) & 0xFF);
}

QByteArray trueColourHeader(const QSize &size, bool alpha)
{
    QByteArray header(kHeaderSize, '\0');
    header[2] = 2; // uncompressed true-colour
    putLittleEndian16(header.data() + 12, size.width());
    putLittleEndian16(header.data() + 14, size.height());
    header[16] = static_cast<char>(alpha ? 32 : 24);
    header[17] = static_cast<char>(alpha ? 8 : 0); // alpha bits; origin bottom-left
    return header;
}

} // namespace

TgaRowWriter::TgaRowWriter(QIODevice *device, const RowLayout &layout, qint64 rowsStart, const Progress &progress)
    : BottomUpRowWriter(device, layout, rowsStart, qint64(layout.size.width()) * (layout.hasAlpha() ? 4 : 3), progress),
      m_alpha(layout.hasAlpha())
{
}

Result TgaRowWriter::start(QIODevice *device, const RowLayout &layout, const Progress &progress,
                           std::unique_ptr<RowWriter> *writer)
{
    // Checked before anything is written, since a side of 65536 would be stored as 0 in its 16-bit
    // field.
    if (layout.size.width() > TgaHandler::kMaxSide || layout.size.height() > TgaHandler::kMaxSide)
        return Result::failure(QStringLiteral("TGA cannot hold a width or height over %1").arg(TgaHandler::kMaxSide));
    const QByteArray header = trueColourHeader(layout.size, layout.hasAlpha());
    if (device->write(header) != header.size())
        return Result::failure(device->errorString());
    // A sequential device has no useful pos(), so its rows are counted from the header's end;
    // elsewhere pos() allows for a device that did not start at 0.
    const qint64 rowsStart = device->isSequential() ? header.size() : device->pos();
    writer->reset(new TgaRowWriter(device, layout, rowsStart, progress));
    return Result();
}

QImage TgaRowWriter::converted(const QImage &rows) const
{
    return rows.convertToFormat(m_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The file's B, G, R(, A) byte order.
void TgaRowWriter::encodeRow(const QImage &pixels, int y, char *out) const
{
    // Reading the row as QRgb relies on converted() having produced a 32-bit format.
    const auto *in = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
    const int bytesPerPixel = m_alpha ? 4 : 3;
    for (int x = 0; x < pixels.width(); ++x, out += bytesPerPixel) {
        out[0] = static_cast<char>(qBlue(in[x]));
        out[1] = static_cast<char>(qGreen(in[x]));
        out[2] = static_cast<char>(qRed(in[x]));
        if (m_alpha)
            out[3] = static_cast<char>(qAlpha(in[x]));
    }
}

QByteArray TgaRowWriter::trailer() const
{
    return QByteArray(kFooter, sizeof(kFooter));
}
