#pragma once

#include "base/Result.h"

#include <QImage>

class QIODevice;

// Decodes TGA image types 1, 2 and 3 (colour-mapped, true-colour, grayscale) and their
// run-length forms 9, 10 and 11. Every size, length and index comes from the file and
// is checked before use: a malformed or truncated file fails with what is wrong, and no image
// larger than the reader's allocation limit is ever allocated.
class TgaDecoder
{
public:
    TgaDecoder() = delete;

    // Whether the next 18 bytes are a header this decoder reads; consumes nothing.
    static bool canDecode(QIODevice *device);
    // The size the header claims, read without consuming it; invalid if it is not a
    // header this decoder reads.
    static QSize size(QIODevice *device);
    // Fills `image` only on success.
    static Result decode(QIODevice *device, QImage *image);
};
