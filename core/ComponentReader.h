#pragma once

#include "core/ChannelState.h"

#include <QImage>
#include <QSize>

// Reads one component (red, green, blue or alpha) of a source's pixels into a gray plane, per
// pixel format: formats whose layout is known are read in place, others through the
// toolkit's RGBA8888 conversion, so every reading equals that conversion's.
class ComponentReader
{
public:
    ComponentReader() = delete;

    static constexpr int kComponentCount = 4;

    // Rows [first, end) of an 8-bit plane being written: source row y lands at out + (y - first) * stride.
    struct PlaneRows {
        uchar *out;
        qsizetype stride;
        int first;
        int end;

        uchar *row(int y) const { return out + (y - first) * stride; }
    };

    // Whether readRows() reads `format` itself: formats whose layout is known and whose
    // conversion to RGBA8888 is exact per component.
    static bool readsInPlace(QImage::Format format);
    // Reads `component` of the source rows into `rows`, from a format readsInPlace() accepts.
    static void readRows(const QImage &source, const PlaneRows &rows, int component);
    // Fills `rows`, `width` bytes each, with `value`.
    static void fillRows(const PlaneRows &rows, int width, uchar value);
    // Where `component` sits in each 32-bit pixel of `source`, or -1 where it is not read from
    // the pixel's word (other formats, and RGB32's alpha, which is 255 by definition).
    static int wordShift(const QImage &source, int component);
    // Which 16-bit component of each 64-bit pixel of `source` is read in place, or -1 where it
    // is not read from the pixel (other formats, and RGBX64's alpha, 65535 by definition).
    static int component64(const QImage &source, TextureChannel sourceChannel);
    static bool isSixteenBitFormat(QImage::Format format);

    // A Format_Grayscale8 plane of `size` holding `value`; null when memory runs out.
    static QImage flatPlane(const QSize &size, uchar value);
    // The same at 16 bits (Format_Grayscale16).
    static QImage flatPlane16(const QSize &size, quint16 value);
    // The chosen component of every source pixel, at the source's own size, read on every core
    // (Format_Grayscale8); null when memory runs out.
    static QImage componentPlane(const QImage &source, TextureChannel sourceChannel);
    // The same for the source's rows [first, end) alone, as an image end - first rows high.
    static QImage componentRows(const QImage &source, TextureChannel sourceChannel, int first, int end);
    // The same at 16 bits (Format_Grayscale16): 16-bit sources keep their values, others widen
    // exactly (v * 257).
    static QImage componentPlane16(const QImage &source, TextureChannel sourceChannel);
    // The same for the source's rows [first, end) alone, as an image end - first rows high.
    static QImage componentRows16(const QImage &source, TextureChannel sourceChannel, int first, int end);
};
