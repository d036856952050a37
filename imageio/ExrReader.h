#pragma once

#include "base/Result.h"
#include "imageio/FloatPlanes.h"

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Reads OpenEXR images (half or float; one channel, Y, or R, G, B, with or without A) and
// maps them onto 16 bits as FloatPlanes does. The header's attributes are walked before
// OpenEXR sees them: one that claims more bytes than the file holds, a data window over the
// size bound, or more tiles than the file could hold the offsets of refuses the file, so that
// nothing a header claims is allocated blindly.
namespace ExrReader {

inline constexpr const char *kMappingKey = FloatPlanes::kMappingKey;

bool isExr(const QString &name);
// Whether the next bytes are the OpenEXR magic number; consumes nothing.
bool canDecode(QIODevice *device);
// The data window's size and the channels decoded, without decoding; an invalid size if the
// header cannot be read.
struct Header {
    QSize size;
    int channels = 0;
};
Header header(QIODevice *device);
// Decodes into `image`; a failure says why, naming `name` where OpenEXR names the file.
Result read(QIODevice *device, const QString &name, const FloatRange &range, QImage *image);

} // namespace ExrReader
