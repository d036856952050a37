#pragma once

#include "base/Result.h"

#include <QImage>
#include <QSize>

class QIODevice;

// Reads JPEG files through libjpeg-turbo, on every system alike (not every build of the
// toolkit has a JPEG plug-in): gray as Format_Grayscale8, colour as Format_RGB32, CMYK
// (Adobe's inverted samples) multiplied out to RGB, decoded exactly as the toolkit's reader
// decodes them (the accurate integer transform, smooth upsampling), so a pack's bytes do not
// depend on which reads it. Damage libjpeg only warns about refuses the file in its words.
namespace JpegReader {

// Whether the next bytes are a JPEG start-of-image marker; consumes nothing.
bool canDecode(QIODevice *device);

// The size the frame header gives, invalid where there is none.
QSize size(QIODevice *device);

// Fills `image` only on success; the device is read from where it stands to its end.
Result read(QIODevice *device, QImage *image);

} // namespace JpegReader
