#pragma once

#include "base/Progress.h"
#include "base/Result.h"

#include <cstddef>

class QIODevice;
class QImage;

// Writes PNG on every core: rows are filtered and compressed in horizontal strips in
// parallel, the strips joined into one zlib stream. 8-bit gray, RGB and RGBA images are
// written as they are, and so at 16 bits are Format_Grayscale16, Format_RGBX64 (as RGB) and
// Format_RGBA64; any other format is converted to the nearest of them first.
namespace PngWriter {

// Filtered bytes per strip: large enough that starting each strip without the previous
// strip's history costs almost nothing in size, small enough to share out over cores.
constexpr size_t kStripBytes = 1024 * 1024;

// How much time is traded for size.
enum class Compression { Fast, Default, Small };

// The zlib level each setting stands for, in PNG and in deflate-compressed TIFF alike.
int zlibLevel(Compression compression);

// Writes `image` to `device`; a failure says why. `progress` hears of each strip encoded
// (none written before all are) and may cancel the write, which then writes nothing.
Result write(QIODevice *device, const QImage &image, Compression compression, const Progress &progress = {});

} // namespace PngWriter
