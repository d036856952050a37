#pragma once

#include "base/Progress.h"
#include "base/Result.h"

#include <cstddef>

class QIODevice;
class QImage;

// Our PNG writer's settings, and a whole image written through its row writer (PngRowWriter).
namespace PngWriter {

// Filtered bytes per strip: large enough that starting each strip without the previous
// strip's history costs almost nothing in size, small enough to share out over cores.
constexpr size_t kStripBytes = 1024 * 1024;

// How much time is traded for size.
enum class Compression { Fast, Default, Small };

// The zlib level each setting stands for, in PNG and in deflate-compressed TIFF alike.
int zlibLevel(Compression compression);

// Writes `image` to `device`; a failure says why. `progress` hears of each strip encoded
// and may cancel the write: what was written is then to be discarded.
Result write(QIODevice *device, const QImage &image, Compression compression, const Progress &progress = {});

} // namespace PngWriter
