#pragma once

#include "base/Result.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

// The values of a floating-point source that map onto 0 and 65535.
struct FloatRange
{
    double low = 0.0;
    double high = 0.0;

    // Unset: the source's own minimum to maximum.
    bool isSet() const { return high > low; }
};

// A floating-point image as one plane a channel: colour (one, or three), then alpha if any.
// OpenEXR and floating-point TIFF sources decode into it and map it onto 16 bits alike: a
// range given maps every channel, alpha included; without one the colour channels map from
// their own minimum to maximum and alpha (coverage) from 0 to 1. Values outside are clamped
// and counted, a NaN or an infinity refuses the file. The result is Format_Grayscale16, Format_RGBX64 or Format_RGBA64 and carries the
// mapping it used as its text kMappingKey.
struct FloatPlanes
{
    static constexpr char kMappingKey[] = "Mapping";

    QSize size;
    std::vector<std::vector<float>> colour;
    std::vector<float> alpha;

    // Zero-filled planes for `colourChannels` colour channels and alpha if `withAlpha`;
    // false if memory runs out.
    bool allocate(const QSize &planeSize, int colourChannels, bool withAlpha);
    // The 16-bit image, set in `image` only on success; a sample that is not a finite
    // number fails it ("holds NaN at x, y; …").
    Result mapToSixteenBits(const FloatRange &given, QImage *image) const;
    // The planes as rows of a larger image, from its row `firstRow`, mapped by `range` set,
    // alpha included, into `image`; the values clamped are added to `clamped`. No mapping text.
    Result mapRows(const FloatRange &range, int firstRow, QImage *image, qint64 *clamped) const;

    // The 16-bit format for `colourChannels` colour channels and alpha if `withAlpha`.
    static QImage::Format format(int colourChannels, bool withAlpha);
    // The text kMappingKey of an image mapped by the range given with `clamped` values outside it.
    static QString givenMapping(const FloatRange &range, qint64 clamped);

private:
    static QString mappingText(const FloatRange &range, const QString &whose, qint64 clamped);
    Result mapRows(const FloatRange &range, const FloatRange &alphaRange, int firstRow, QImage *image,
                   qint64 *clamped) const;
};
