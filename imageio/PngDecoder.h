#pragma once

#include "base/Result.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <memory>

class QIODevice;

// Decodes PNG through libpng into the pixels and the image format the toolkit's own reader
// gives for the same file, rows straight into the image's scanlines. libpng's error becomes
// the failure's reason and its warnings go to the message handler: nothing of it reaches the
// error stream by itself. An instance reads the rows of a non-interlaced file a few at a time.
class PngDecoder
{
public:
    explicit PngDecoder(QIODevice *device);
    ~PngDecoder();
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    // Whether the next bytes are the PNG signature; consumes nothing.
    static bool canDecode(QIODevice *device);
    // What the header promises: the size it claims and the format decoding gives.
    struct Header {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        bool interlaced = false;
    };
    // The header, read up to the image data and going back to where the device was; an
    // invalid size if libpng refuses the header.
    static Header header(QIODevice *device);
    // Fills `image` only on success.
    static Result decode(QIODevice *device, QImage *image);
    // Whether the file starting at `start` runs chunk by chunk to its end chunk: libpng
    // leaves the chunks after the image data unread when it has what it needs.
    static Result truncation(QIODevice *device, qint64 start);

    // The header chunks, up to the image data: size(), format() and colours() are known after.
    Result start();
    QSize size() const;
    QImage::Format format() const;
    QList<QRgb> colours() const;
    // The next `count` rows of one pass, straight into scanlines `bytesPerLine` apart from `bits`,
    // indices past the colour table set to the first colour; after the last row, the chunks
    // after the image data are read too.
    Result readRows(uchar *bits, qsizetype bytesPerLine, int count);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
