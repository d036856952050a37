#include "imageio/TgaHandler.h"

#include "imageio/TgaDecoder.h"

#include <QIODevice>
#include <QImage>

namespace {

constexpr int kHeaderSize = 18;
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

// One row in the file's B, G, R(, A) byte order.
QByteArray encodeRow(const QImage &image, int y, int bytesPerPixel)
{
    QByteArray row(image.width() * bytesPerPixel, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    char *out = row.data();
    for (int x = 0; x < image.width(); ++x, out += bytesPerPixel) {
        out[0] = static_cast<char>(qBlue(in[x]));
        out[1] = static_cast<char>(qGreen(in[x]));
        out[2] = static_cast<char>(qRed(in[x]));
        if (bytesPerPixel == 4)
            out[3] = static_cast<char>(qAlpha(in[x]));
    }
    return row;
}

bool writeAll(QIODevice *device, const QByteArray &bytes)
{
    return device->write(bytes) == bytes.size();
}

} // namespace

bool TgaHandler::canRead() const
{
    if (!device() || !TgaDecoder::canDecode(device()))
        return false;
    setFormat("tga");
    return true;
}

bool TgaHandler::read(QImage *image)
{
    return TgaDecoder::decode(device(), image).ok();
}

bool TgaHandler::write(const QImage &image)
{
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide)
        return false;
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!writeAll(device(), trueColourHeader(pixels.size(), alpha)))
        return false;
    const int bytesPerPixel = alpha ? 4 : 3;
    for (int y = pixels.height() - 1; y >= 0; --y) {
        if (!writeAll(device(), encodeRow(pixels, y, bytesPerPixel)))
            return false;
    }
    return writeAll(device(), QByteArray(kFooter, sizeof(kFooter)));
}
