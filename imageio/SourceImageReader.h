#pragma once

#include "imageio/ExrReader.h"

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Decodes a source texture with format detection. Large textures (up to 16384 x 16384
// RGBA) are allowed; a header claiming more than the reader's allocation limit or the
// memory budget is refused before anything is decoded, and so is a file the decoder
// reports as truncated or corrupt. 16-bit sources keep their 16 bits; OpenEXR sources are
// mapped onto 16 bits by `range` (see ExrReader).
class SourceImageReader
{
public:
    SourceImageReader() = delete;

    static constexpr int kAllocationLimitMB = 2048;

    // The size the file's header claims, without decoding it; invalid if it has none
    // that a reader understands.
    static QSize size(const QString &path);
    // A null image when the file cannot be decoded; then `reason` (if given) says why, in
    // the reader's own words.
    static QImage read(const QString &path, QString *reason = nullptr, const FloatRange &range = {});
    // As read(path), from a device; `name` picks the decoder by its suffix as a path does.
    static QImage read(QIODevice *device, const QString &name, QString *reason = nullptr,
                       const FloatRange &range = {});
};
