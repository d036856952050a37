#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Reads packed files back: how far one is from what packing gives, and what it holds.
namespace ImageCheck {

// One channel of two images that differ beyond the tolerance.
struct Difference {
    int channel = 0; // 0 to 3: r, g, b, a
    qint64 pixels = 0; // pixels differing by more than the tolerance
    int largest = 0;
};

// The channels (r, g, b, a, after conversion to 8-bit RGBA) in which `actual` differs from
// `expected` by more than `tolerance` somewhere; both must be of one size.
QList<Difference> compare(const QImage &expected, const QImage &actual, int tolerance);

// "64 x 64, RGB, 8 bits a channel" and a line a channel with its minimum, maximum and mean
// (of its 8-bit values), saying when a channel is constant, and for a .dds or .ktx2 its
// container, encoding and levels; or the same as one JSON object.
QString describe(const QImage &image, const QString &file, bool json);

} // namespace ImageCheck
