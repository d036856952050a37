#pragma once

#include "base/Result.h"

#include <QImage>

#include <memory>

class QIODevice;

// Decodes TGA image types 1, 2 and 3 (colour-mapped, true-colour, grayscale) and their
// run-length forms 9, 10 and 11. Every size, length and index comes from the file and
// is checked before use: a malformed or truncated file fails with what is wrong, and no image
// larger than the reader's allocation limit is ever allocated. An instance reads the rows a
// few at a time, in file order.
class TgaDecoder
{
public:
    explicit TgaDecoder(QIODevice *device);
    ~TgaDecoder();
    TgaDecoder(const TgaDecoder &) = delete;
    TgaDecoder &operator=(const TgaDecoder &) = delete;

    // Whether the next 18 bytes are a header this decoder reads; consumes nothing.
    static bool canDecode(QIODevice *device);
    // The size the header claims, read without consuming it; invalid if it is not a
    // header this decoder reads.
    static QSize size(QIODevice *device);
    // How the header says the rows are stored: from the bottom row up, run-length coded.
    static bool bottomUp(QIODevice *device);
    static bool runLength(QIODevice *device);
    // Fills `image` only on success.
    static Result decode(QIODevice *device, QImage *image);

    // The header, identification and colour map, up to the pixels: size() and format() are
    // known after.
    Result start();
    QSize size() const;
    QImage::Format format() const;
    bool startsAtBottom() const;
    // The next `count` rows in file order into scanlines `bytesPerLine` apart from `bits`
    // (negative for a bottom-up file read top first).
    Result readRows(uchar *bits, qsizetype bytesPerLine, int count);
    // Makes `fileRow` the next row read; false for a run-length file, or where the device cannot seek.
    bool seekRow(int fileRow);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
