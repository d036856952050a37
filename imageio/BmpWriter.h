#pragma once

#include "base/Result.h"

class QIODevice;
class QImage;

// Writes a 32-bit BMP that keeps the alpha channel: a BITMAPV5HEADER whose bit fields name
// blue, green, red and alpha bytes, rows bottom-up. The toolkit's, PIL's and Windows'
// readers take the alpha from it; the toolkit's own BMP writer drops it.
namespace BmpWriter {

Result writeWithAlpha(QIODevice *device, const QImage &image);

} // namespace BmpWriter
