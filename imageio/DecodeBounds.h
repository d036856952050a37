#pragma once

#include "base/Result.h"

#include <QImage>
#include <QSize>

// The bounds every reader keeps: what a header claims is refused before anything is decoded
// when it is over the memory budget or the size bound, and what a decoder gives is refused
// when it is larger than its file claimed or comes with damage.
namespace DecodeBounds {

// Bytes a pixel of `format` takes, counted as at least the four most decoders give.
int bytesPerPixel(QImage::Format format);
// Refuses an image whose decoded pixels alone (`needed` bytes) would not fit the memory
// budget, or that is over the size bound.
Result fits(const QSize &size, qint64 needed);
// The checks every decoded image passes before it is used: `undamaged` as the decoder's
// warnings left it, no larger than `claimed` (where valid), within the budget.
Result accept(const QImage &decoded, const QSize &claimed, const Result &undamaged, QImage *image);

} // namespace DecodeBounds
