#include "core/ComponentReader.h"

#include "base/ImageAllocator.h"
#include "base/Parallel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using PlaneRows = ComponentReader::PlaneRows;
constexpr int kComponentCount = ComponentReader::kComponentCount;

// Rounds a 16-bit component to 8 bits the way the toolkit's conversions do.
inline uchar to8Bit(quint16 value)
{
    return static_cast<uchar>((value + 128) / 257);
}

// Runs `pick(row, x)` for every pixel of the source rows and stores the byte in `rows`.
template <typename Pick>
void fillPlane(const QImage &source, const PlaneRows &rows, Pick pick)
{
    const int width = source.width();
    for (int y = rows.first; y < rows.end; ++y) {
        const uchar *in = source.constScanLine(y);
        uchar *out = rows.row(y);
        for (int x = 0; x < width; ++x)
            out[x] = pick(in, x);
    }
}

template <typename Pixel>
const Pixel *pixels(const uchar *row)
{
    return reinterpret_cast<const Pixel *>(row);
}

void pickFromBytes(const QImage &source, const PlaneRows &rows, int bytesPerPixel, int offset)
{
    fillPlane(source, rows, [=](const uchar *row, int x) { return row[x * bytesPerPixel + offset]; });
}

void pickFromIndexed(const QImage &source, const PlaneRows &rows, int component)
{
    // Indices past the colour table convert to black: transparent when the table
    // has alpha, opaque when it has none.
    uchar lookup[256] = {};
    if (component == 3 && !source.hasAlphaChannel())
        std::fill(std::begin(lookup), std::end(lookup), uchar(255));
    const QList<QRgb> table = source.colorTable();
    for (int i = 0; i < table.size() && i < 256; ++i) {
        const QRgb c = table.at(i);
        const int values[kComponentCount] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
        lookup[i] = static_cast<uchar>(values[component]);
    }
    fillPlane(source, rows, [&lookup](const uchar *row, int x) { return lookup[row[x]]; });
}

// Runs `pick(row, x)` for every pixel of the source's rows from `first` on and stores the
// values in the 16-bit `plane`, as many rows as it has.
template <typename Pick>
void fillPlane16(const QImage &source, int first, QImage &plane, Pick pick)
{
    const int width = source.width();
    for (int y = 0; y < plane.height(); ++y) {
        const uchar *in = source.constScanLine(first + y);
        quint16 *out = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = pick(in, x);
    }
}

// An 8-bit plane at 16 bits: v * 257 maps 0..255 exactly onto 0..65535.
QImage widened(const QImage &plane8)
{
    QImage plane = ImageAllocator::allocate(plane8.size(), QImage::Format_Grayscale16);
    if (plane.isNull())
        return plane; // out of memory
    fillPlane16(plane8, 0, plane, [](const uchar *row, int x) { return quint16(row[x] * 257); });
    return plane;
}

// The source's rows [first, end) as an image of their own: the source itself when that is all
// of it. Null when memory runs out.
QImage rowsOf(const QImage &source, int first, int end)
{
    if (first == 0 && end == source.height())
        return source;
    return source.copy(0, first, source.width(), end - first);
}

} // namespace

void ComponentReader::fillRows(const PlaneRows &rows, int width, uchar value)
{
    for (int y = rows.first; y < rows.end; ++y)
        std::memset(rows.row(y), value, size_t(width));
}

bool ComponentReader::readsInPlace(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        return true;
    default:
        return false;
    }
}

// Reads the component of the source rows straight from a format readsInPlace accepts.
void ComponentReader::readRows(const QImage &source, const PlaneRows &rows, int component)
{
    const bool alpha = component == 3;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
        // Opaque formats: their conversion sets alpha to 255.
        if (alpha) {
            fillRows(rows, source.width(), 255);
            return;
        }
        break;
    default:
        break;
    }
    switch (source.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32: {
        const int shift = alpha ? 24 : 16 - 8 * component;
        fillPlane(source, rows, [shift](const uchar *row, int x) {
            return static_cast<uchar>(pixels<quint32>(row)[x] >> shift);
        });
        return;
    }
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        pickFromBytes(source, rows, 4, component);
        return;
    case QImage::Format_RGB888:
        pickFromBytes(source, rows, 3, component);
        return;
    case QImage::Format_BGR888:
        pickFromBytes(source, rows, 3, 2 - component);
        return;
    case QImage::Format_Grayscale8:
        pickFromBytes(source, rows, 1, 0);
        return;
    case QImage::Format_Indexed8:
        pickFromIndexed(source, rows, component);
        return;
    case QImage::Format_Grayscale16:
        fillPlane(source, rows, [](const uchar *row, int x) { return to8Bit(pixels<quint16>(row)[x]); });
        return;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        fillPlane(source, rows, [component](const uchar *row, int x) {
            return to8Bit(pixels<quint16>(row)[x * 4 + component]);
        });
        return;
    default:
        return;
    }
}

// Where `component` sits in each 32-bit pixel of `source`, or -1 where it is not read from
// the pixel's word (other formats, and RGB32's alpha, which is 255 by definition).
int ComponentReader::wordShift(const QImage &source, int component)
{
    const QImage::Format format = source.format();
    if (component < 0 || component >= kComponentCount
        || (format != QImage::Format_ARGB32 && (format != QImage::Format_RGB32 || component == 3)))
        return -1;
    return component == 3 ? 24 : 16 - 8 * component;
}

// What scaling one pixel of `value` to `size` gives, filled directly: a constant slot's
// plane, many times faster than the smooth scale.
QImage ComponentReader::flatPlane(const QSize &size, uchar value)
{
    QImage plane = ImageAllocator::allocate(size, QImage::Format_Grayscale8);
    if (!plane.isNull())
        plane.fill(value);
    return plane;
}

QImage ComponentReader::componentPlane(const QImage &source, TextureChannel sourceChannel)
{
    return componentRows(source, sourceChannel, 0, source.height());
}

// The chosen component of the source's rows, read on every core; formats not read in place are
// converted a band at a time, only the rows asked for.
QImage ComponentReader::componentRows(const QImage &source, TextureChannel sourceChannel, int first, int end)
{
    const int component = static_cast<int>(sourceChannel);
    QImage plane = ImageAllocator::allocate(QSize(source.width(), end - first), QImage::Format_Grayscale8);
    if (plane.isNull())
        return plane; // out of memory
    if (component < 0 || component >= kComponentCount) {
        plane.fill(0);
        return plane;
    }
    QImage converted;
    int from = first; // the row of the image read that holds source row `first`
    if (!readsInPlace(source.format())) {
        converted = rowsOf(source, first, end).convertToFormat(QImage::Format_RGBA8888);
        if (converted.isNull())
            return QImage(); // out of memory
        from = 0;
    }
    const QImage &readable = converted.isNull() ? source : converted;
    uchar *bits = plane.bits();
    const qsizetype stride = plane.bytesPerLine();
    Parallel::forEachRowBand(plane.height(), plane.width(), [&](int top, int bottom) {
        readRows(readable, {bits + top * stride, stride, from + top, from + bottom}, component);
    });
    return plane;
}

bool ComponentReader::isSixteenBitFormat(QImage::Format format)
{
    return format == QImage::Format_Grayscale16 || format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64
        || format == QImage::Format_RGBA64_Premultiplied;
}

QImage ComponentReader::flatPlane16(const QSize &size, quint16 value)
{
    QImage plane = ImageAllocator::allocate(size, QImage::Format_Grayscale16);
    for (int y = 0; y < plane.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(plane.scanLine(y));
        std::fill(row, row + plane.width(), value);
    }
    return plane;
}

QImage ComponentReader::componentPlane16(const QImage &source, TextureChannel sourceChannel)
{
    return componentRows16(source, sourceChannel, 0, source.height());
}

QImage ComponentReader::componentRows16(const QImage &source, TextureChannel sourceChannel, int first, int end)
{
    const int component = static_cast<int>(sourceChannel);
    if (!isSixteenBitFormat(source.format()) || component < 0 || component >= kComponentCount)
        return widened(componentRows(source, sourceChannel, first, end));
    const QSize size(source.width(), end - first);
    const bool opaque = source.format() == QImage::Format_Grayscale16 || source.format() == QImage::Format_RGBX64;
    if (component == 3 && opaque)
        return flatPlane16(size, 65535);
    QImage plane = ImageAllocator::allocate(size, QImage::Format_Grayscale16);
    if (plane.isNull())
        return plane; // out of memory
    if (source.format() == QImage::Format_Grayscale16) {
        fillPlane16(source, first, plane, [](const uchar *row, int x) { return pixels<quint16>(row)[x]; });
        return plane;
    }
    const bool premultiplied = source.format() == QImage::Format_RGBA64_Premultiplied;
    const QImage working = premultiplied ? rowsOf(source, first, end).convertToFormat(QImage::Format_RGBA64) : source;
    if (working.isNull())
        return QImage(); // out of memory
    fillPlane16(working, premultiplied ? 0 : first, plane,
                [component](const uchar *row, int x) { return pixels<quint16>(row)[x * 4 + component]; });
    return plane;
}

// Which 16-bit component of each 64-bit pixel of `source` the slot reads in place, or -1
// where it is not read from the pixel (other formats, and RGBX64's alpha, 65535 by definition).
int ComponentReader::component64(const QImage &source, TextureChannel sourceChannel)
{
    const int component = static_cast<int>(sourceChannel);
    const QImage::Format format = source.format();
    if (component < 0 || component >= kComponentCount
        || (format != QImage::Format_RGBA64 && (format != QImage::Format_RGBX64 || component == 3)))
        return -1;
    return component;
}
