// XBM: C text, the pixel bytes as hexadecimal numbers between braces, read by the toolkit,
// which fills what a cut file lacks with blank pixels: the file must hold every byte its size
// asks for. Not written.
#include "base/DeviceBytes.h"
#include "imageio/ImageFormat.h"

#include <QIODevice>

namespace {

Result truncation(QIODevice *device, qint64 start, const QSize &claimed)
{
    if (!claimed.isValid())
        return Result();
    const QByteArray text = DeviceBytes::at(device, start, device->size() - start);
    const qsizetype open = text.indexOf('{');
    const qsizetype close = text.indexOf('}', open);
    if (open < 0 || close < 0)
        return Result::failure(QStringLiteral("Truncated XBM file: no closing brace"));
    const qint64 needed = qint64((claimed.width() + 7) / 8) * claimed.height();
    const qint64 held = text.mid(open, close - open).toLower().count("0x");
    if (held < needed)
        return Result::failure(QStringLiteral("Truncated XBM file: %1 of %2 bytes of pixels").arg(held).arg(needed));
    return Result();
}

} // namespace

const ImageFormat &xbmFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("XBM");
        format.suffixes = {QStringLiteral("xbm")};
        format.truncation = truncation;
        return format;
    }();
    return kFormat;
}
