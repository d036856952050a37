/*
 * Turns planes of floats into 16-bit images: a caller allocates the planes, fills them, then maps
 * them either as a whole image or as successive rows of a larger one. Both paths end in the
 * private mapRows(), which refuses non-finite samples before it maps one. They differ in the
 * range: the whole image may derive it from its own colour samples and records the mapping as
 * text, while rows must be given one, since a band does not know the extremes of the others.
 */
#include "imageio/FloatPlanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Fails on the first sample that is not a finite number ("NaN at x, y", the planes' first row
// being the image's `firstRow`): no range maps it.
Result checkFinite(const FloatPlanes &planes, int firstRow)
{
    const auto check = [&planes, firstRow](const std::vector<float> &plane) {
        const auto found = std::find_if(plane.begin(), plane.end(), [](float v) { return !std::isfinite(v); });
        if (found == plane.end())
            return Result();
        // The planes are row-major without padding, so the remainder is the column and the
        // quotient the row: at width 4, index 9 in a band whose first row is 100 is reported as 1,
        // 102.
        const qsizetype index = found - plane.begin();
        return Result::failure(QStringLiteral("holds %1 at %2, %3; only finite values can be mapped to 16 bits")
                                   .arg(std::isnan(*found) ? QStringLiteral("NaN") : QStringLiteral("an infinity"))
                                   .arg(index % planes.size.width())
                                   .arg(firstRow + index / planes.size.width()));
    };
    for (const std::vector<float> &plane : planes.colour) {
        if (const Result finite = check(plane); !finite)
            return finite;
    }
    // Without alpha the plane is empty, the search ends at once and the check succeeds.
    return check(planes.alpha);
}

// One range over all colour planes, so that the channels keep their proportions: red from 0 to 2
// and green from -1 to 1 give -1 to 2. Each colour plane must hold at least one sample. It runs
// before the finite check, but mapRows() refuses a NaN before the range is used.
FloatRange ownRange(const FloatPlanes &planes)
{
    // Starts inverted, so that the first plane replaces both ends.
    FloatRange range{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (const std::vector<float> &plane : planes.colour) {
        const auto [low, high] = std::minmax_element(plane.begin(), plane.end());
        range.low = std::min(range.low, double(*low));
        range.high = std::max(range.high, double(*high));
    }
    return range;
}

// Maps `plane` onto 16 bits, into component `component` of every pixel of `image`;
// returns how many values fell outside the range. A flat range (low == high) maps
// everything to 0.
qint64 mapPlane(const std::vector<float> &plane, const FloatRange &range, QImage &image, int component)
{
    const double span = range.high - range.low;
    // Counted in 16-bit components: both colour formats have four a pixel, even where the fourth
    // is unused.
    const int stride = image.format() == QImage::Format_Grayscale16 ? 1 : 4;
    const int width = image.width();
    qint64 clamped = 0;
    for (int y = 0; y < image.height(); ++y) {
        const float *in = plane.data() + size_t(y) * size_t(width);
        quint16 *out = reinterpret_cast<quint16 *>(image.scanLine(y)) + component;
        for (int x = 0; x < width; ++x) {
            const double v = in[x];
            if (v < range.low || v > range.high)
                ++clamped;
            // From -1 to 3, the value 0 gives 0.25 and is stored as 16384, rounded from 16383.75.
            // The test of span keeps a flat range from dividing by zero.
            const double unit = span > 0 ? std::clamp((v - range.low) / span, 0.0, 1.0) : 0.0;
            out[x * stride] = quint16(std::lround(unit * 65535.0));
        }
    }
    return clamped;
}

QString number(double value)
{
    return QString::number(value, 'g', 7);
}

} // namespace

bool FloatPlanes::allocate(const QSize &planeSize, int colourChannels, bool withAlpha)
{
    size = planeSize;
    const size_t count = size_t(size.width()) * size_t(size.height());
    try {
        // Several vectors are allocated here, so a failure may come after some succeeded; both
        // members are cleared to leave no partial planes.
        colour.assign(size_t(colourChannels), std::vector<float>(count, 0.0f));
        alpha.assign(withAlpha ? count : 0, 0.0f);
    } catch (const std::bad_alloc &) {
        colour.clear();
        alpha.clear();
        return false;
    }
    return true;
}

QImage::Format FloatPlanes::format(int colourChannels, bool withAlpha)
{
    // Alpha decides first: a grey source with alpha becomes RGBA64 as well.
    if (withAlpha)
        return QImage::Format_RGBA64;
    return colourChannels == 3 ? QImage::Format_RGBX64 : QImage::Format_Grayscale16;
}

Result FloatPlanes::mapToSixteenBits(const FloatRange &given, QImage *mapped) const
{
    const bool hasAlpha = !alpha.empty();
    const FloatRange range = given.isSet() ? given : ownRange(*this);
    qint64 clamped = 0;
    QImage image;
    // With no range given, alpha maps from 0 to 1 whatever the colours span, so a coverage of 0.5
    // becomes 32768.
    if (const Result mappedRows = mapRows(range, given.isSet() ? given : FloatRange{0.0, 1.0}, 0, &image, &clamped);
        !mappedRows)
        return mappedRows;
    const QString whose = hasAlpha ? QStringLiteral("its own range; alpha from 0 to 1") : QStringLiteral("its own range");
    image.setText(QString::fromLatin1(kMappingKey),
                  given.isSet() ? givenMapping(range, clamped) : mappingText(range, whose, clamped));
    *mapped = image;
    return Result();
}

Result FloatPlanes::mapRows(const FloatRange &range, int firstRow, QImage *image, qint64 *clamped) const
{
    return mapRows(range, range, firstRow, image, clamped);
}

Result FloatPlanes::mapRows(const FloatRange &range, const FloatRange &alphaRange, int firstRow, QImage *mapped,
                            qint64 *clamped) const
{
    if (const Result finite = checkFinite(*this, firstRow); !finite)
        return finite;
    const bool hasAlpha = !alpha.empty();
    const QImage::Format format = FloatPlanes::format(int(colour.size()), hasAlpha);
    QImage image(size, format);
    if (image.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(size.width()).arg(size.height()));
    image.fill(Qt::white); // RGBX64's unused component, and alpha where the file has none
    // A single colour plane in a colour format is written to red, green and blue alike, which
    // keeps it grey.
    for (int c = 0; c < (format == QImage::Format_Grayscale16 ? 1 : 3); ++c)
        *clamped += mapPlane(colour[colour.size() == 3 ? size_t(c) : 0], range, image, c);
    if (hasAlpha)
        *clamped += mapPlane(alpha, alphaRange, image, 3);
    *mapped = image;
    return Result();
}

QString FloatPlanes::givenMapping(const FloatRange &range, qint64 clamped)
{
    return mappingText(range, QStringLiteral("the range given"), clamped);
}

QString FloatPlanes::mappingText(const FloatRange &range, const QString &whose, qint64 clamped)
{
    return QStringLiteral("%1 to %2 mapped onto 0 to 65535 (%3)%4")
        .arg(number(range.low), number(range.high), whose,
             clamped == 0   ? QString()
             : clamped == 1 ? QStringLiteral("; 1 value outside clamped")
                            : QStringLiteral("; %1 values outside clamped").arg(clamped));
}
