#pragma once

#include "base/Result.h"

#include <QImage>
#include <QSize>

class QIODevice;

// Decodes PNG through libpng into the pixels and the image format the toolkit's own reader
// gives for the same file, rows straight into the image's scanlines. libpng's error becomes
// the failure's reason and its warnings go to the message handler: nothing of it reaches the
// error stream by itself.
class PngDecoder
{
public:
    PngDecoder() = delete;

    // Whether the next bytes are the PNG signature; consumes nothing.
    static bool canDecode(QIODevice *device);
    // The size the header claims, read up to the image data and going back to where the
    // device was; invalid if libpng refuses the header.
    static QSize size(QIODevice *device);
    // Fills `image` only on success.
    static Result decode(QIODevice *device, QImage *image);
};
