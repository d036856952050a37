#pragma once

#include "base/Result.h"
#include "imageio/SourceDescription.h"

#include <QImage>

class QIODevice;

// The toolkit's readers, for every format no row of the table reads itself: its size claimed
// first (the images an icon container embeds among it), then checked against the memory
// budget; the embedded PNGs decoded by ours first, and a cut file refused by its format's row.
namespace ToolkitReader {

// What the toolkit's reader claims of the file at the device's position, which it keeps.
SourceDescription describe(QIODevice *device);
Result read(QIODevice *device, const SourceDescription &description, QImage *image);

} // namespace ToolkitReader
