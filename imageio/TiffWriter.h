#pragma once

#include "base/Progress.h"
#include "base/Result.h"
#include "imageio/PngWriter.h"

#include <QString>

class QIODevice;
class QImage;

// Writes TIFF through libtiff, deflate-compressed with horizontal prediction, at 8 bits
// (Format_Grayscale8, Format_RGB888, Format_RGBA8888) or 16 bits (Format_Grayscale16,
// Format_RGBX64 as RGB, Format_RGBA64) per sample, alpha unassociated; any other format is
// converted to the nearest of them first.
namespace TiffWriter {

// Writes `image` to `device`; `compression` picks the deflate level as for PNG. A failure
// says why. `progress` hears of each row encoded (none written before all are) and may
// cancel the write, which then writes nothing.
Result write(QIODevice *device, const QImage &image, PngWriter::Compression compression, const Progress &progress = {});

} // namespace TiffWriter
