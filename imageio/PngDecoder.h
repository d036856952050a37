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
    // What the header promises: the size it claims and the format decoding gives.
    struct Header {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
    };
    // The header, read up to the image data and going back to where the device was; an
    // invalid size if libpng refuses the header.
    static Header header(QIODevice *device);
    // Fills `image` only on success.
    static Result decode(QIODevice *device, QImage *image);
};
