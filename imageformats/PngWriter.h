#pragma once

#include <QString>

class QIODevice;
class QImage;

// Writes PNG on every core: rows are filtered and compressed in horizontal strips in
// parallel, the strips joined into one zlib stream. 8-bit gray, RGB and RGBA images are
// written as they are; any other format is converted to the nearest of them first.
namespace PngWriter {

// How much time is traded for size.
enum class Compression { Fast, Default, Small };

// Writes `image` to `device`; on failure `reason` (if given) says why.
bool write(QIODevice *device, const QImage &image, Compression compression, QString *reason = nullptr);

} // namespace PngWriter
