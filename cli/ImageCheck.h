#pragma once

#include "base/Result.h"

#include <QImage>
#include <QList>
#include <QString>

// Reads packed files back: how far one is from what packing gives, and what it holds.
// Images are converted a strip of rows at a time, so a check needs little memory beyond the
// images themselves; a conversion that finds none fails with "not enough memory".
namespace ImageCheck {

// One channel of two images that differ beyond the tolerance.
struct Difference {
    int channel = 0; // 0 to 3: r, g, b, a
    qint64 pixels = 0; // pixels differing by more than the tolerance
    int largest = 0;
};

// 16 for the toolkit's 16-bit formats, else 8.
int bitsOf(const QImage &image);

// The channels (r, g, b, a, at `depth` bits: 8 or 16) in which `actual` differs from
// `expected` by more than `tolerance` (in levels of that depth) somewhere; both must be of
// one size.
Result compare(const QImage &expected, const QImage &actual, int depth, int tolerance, QList<Difference> *differing);

// How a file stores its channels where the decoded image cannot tell: a PNG of gray and
// alpha decodes as colour.
enum class Stored { AsDecoded, GrayAndAlpha };
Stored storedLayout(const QString &file);

// "64 x 64, RGB, 8 bits a channel" and a line a channel with its minimum, maximum and mean
// (at the image's own depth), saying when a channel is constant, and for a .dds or .ktx2 its
// container, encoding and levels; or the same as one JSON object.
Result describe(const QImage &image, Stored stored, const QString &file, bool json, QString *text);

} // namespace ImageCheck
