// GIF: read by the toolkit, which hands back a cut file as if it were whole, so the file must
// end on its trailer byte; not written.
#include "base/DeviceBytes.h"
#include "imageio/ImageFormat.h"

#include <QIODevice>

namespace {

Result truncation(QIODevice *device, qint64, const QSize &)
{
    const QByteArray last = DeviceBytes::at(device, device->size() - 1, 1);
    if (last.size() == 1 && last[0] != 0x3B)
        return Result::failure(QStringLiteral("Truncated GIF file: no trailer"));
    return Result();
}

} // namespace

const ImageFormat &gifFormat()
{
    static const ImageFormat kFormat = [] {
        ImageFormat format;
        format.name = QStringLiteral("GIF");
        format.suffixes = {QStringLiteral("gif")};
        format.truncation = truncation;
        return format;
    }();
    return kFormat;
}
