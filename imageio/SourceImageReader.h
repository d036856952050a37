#pragma once

#include "base/Result.h"
#include "imageio/ExrReader.h"
#include "imageio/SourceDescription.h"

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Decodes a source texture with format detection. Large textures (up to 16384 x 16384
// RGBA) are allowed; a header claiming more than the reader's allocation limit or the
// memory budget is refused before anything is decoded, and so is a file the decoder
// reports as truncated or corrupt. 16-bit sources keep their 16 bits; OpenEXR sources (known by
// their name or their content) and floating-point TIFF sources are mapped onto 16 bits by
// `range` (see FloatPlanes). Memory
// that runs out while reading fails the read with "not enough memory".
class SourceImageReader
{
public:
    SourceImageReader() = delete;

    static constexpr int kAllocationLimitMB = 2048;

    // What the file's header says, without decoding it: the reader that takes it, its size
    // (invalid if it has none that a reader understands) and the bytes decoding it takes.
    static SourceDescription describe(const QString &path);
    // The size of describe(path).
    static QSize size(const QString &path);
    // How many times, in this process, a file's header has been read to describe it.
    static qint64 headerReads();
    // Counts a header read by a format's reader beside the one describe() read.
    static void countHeaderRead();
    // Decodes the file into `image`; a failure says why in the decoder's own words. A
    // description read before (describe()) is used instead of reading the header again.
    static Result read(const QString &path, QImage *image, const FloatRange &range = {},
                       const SourceDescription &described = {});
    // As read(path), from a device; `name` picks the decoder by its suffix as a path does.
    static Result read(QIODevice *device, const QString &name, QImage *image, const FloatRange &range = {},
                       const SourceDescription &described = {});
    // Refuses an image over the size bound, in the words a read uses.
    static Result withinSizeBound(const QSize &size);
    // Whether a failed read ran out of memory ("not enough memory…", the words every reader
    // uses for it), rather than finding the file unreadable.
    static bool ranOutOfMemory(const Result &read);
};
