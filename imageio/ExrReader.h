#pragma once

#include "base/Result.h"

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// The values of a floating-point source that map onto 0 and 65535.
struct FloatRange
{
    double low = 0.0;
    double high = 0.0;

    // Unset: the source's own minimum to maximum.
    bool isSet() const { return high > low; }
};

// Reads OpenEXR images (half or float; one channel, Y, or R, G, B, with or without A) and
// maps them onto 16 bits: the colour channels by one range, their own minimum to maximum
// or the one given, alpha (coverage) by 0 to 1. Values outside are clamped and counted; a
// NaN or an infinity refuses the file. The result is Format_Grayscale16, Format_RGBX64 or
// Format_RGBA64 and carries the mapping it used as its text kMappingKey.
namespace ExrReader {

inline constexpr char kMappingKey[] = "Mapping";

bool isExr(const QString &name);
// The data window's size, without decoding; invalid if the header cannot be read.
QSize size(QIODevice *device);
// Decodes into `image`; a failure says why.
Result read(QIODevice *device, const FloatRange &range, QImage *image);

} // namespace ExrReader
