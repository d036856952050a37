#pragma once

#include <QImage>
#include <QSize>

#include <utility>

// Smooth scaling of a gray plane, computed on its own bytes and on every core. At 8 bits the
// result is byte for byte what QImage::scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
// gives for the same plane: the toolkit widens the plane to 32-bit pixels and resamples four
// identical channels; this resamples the one, with the same fixed-point sums and roundings.
// At 16 bits it keeps the sums and weights but not the toolkit's losses (see scaled16()).
namespace PlaneScaler {

// Output rows [y0, y1) of a source of `source` size scaled to `size`, from a window of the
// source's rows that starts at source row `top`: the window must hold at least the rows
// sourceRows() names for the band. A whole image is the window of its band from 0 to its height.
struct Band {
    QSize source;
    int top = 0;
    QSize size;
    int y0 = 0;
    int y1 = 0;
};

// The source rows [first, last) that output rows [y0, y1) read when `source` samples resample
// by area to `output`, the neighbours each blends in included.
std::pair<int, int> sourceRows(int source, int output, int y0, int y1);

// `plane` (Format_Grayscale8) at `size`, as Format_Grayscale8. Null for a null plane, an
// empty size, or when memory runs out.
QImage scaled(const QImage &plane, const QSize &size);
// The band's rows of scaled() from `window`, a window of the plane's rows, for a pair of sizes
// resamplesByArea() accepts: a Format_Grayscale8 image y1 - y0 rows high. Null as scaled() is.
QImage scaledRows(const QImage &window, const Band &band);

// Whether scaling from `source` to `size` resamples by area, as the toolkit does when an axis
// shrinks by more than half or the source is large; other pairs the toolkit draws bilinearly,
// and scaled() leaves them to it.
bool resamplesByArea(const QSize &source, const QSize &size);

// The 8-bit component at bit `shift` of every pixel of a 32-bit `image` (ARGB32 or RGB32)
// at `size`, for a pair of sizes resamplesByArea() accepts: the bytes scaled() gives for
// that component's plane, read in place without making the plane first. Null as scaled() is.
QImage scaledComponent(const QImage &image, int shift, const QSize &size);
// The band's rows of scaledComponent() from `window`, a window of the image's rows.
QImage scaledComponentRows(const QImage &window, int shift, const Band &band);

// `plane` (Format_Grayscale16) at `size`, as Format_Grayscale16, resampled by area for every
// pair of sizes with the toolkit's sums and weights, each value the 16-bit result of that
// arithmetic: no level is lost to a conversion, and a flat plane stays flat. The toolkit's
// own smooth scaling of a 16-bit gray plane keeps only some 2,900 levels. Null as scaled() is.
QImage scaled16(const QImage &plane, const QSize &size);
// The band's rows of scaled16() from `window`, a window of the plane's rows, for any pair.
QImage scaledRows16(const QImage &window, const Band &band);

// Component `component` (0 red to 3 alpha) of every pixel of a 64-bit `image` (RGBA64 or
// RGBX64) at `size`: the bytes scaled16() gives for that component's plane, read in place.
// Null as scaled() is.
QImage scaledComponent16(const QImage &image, int component, const QSize &size);
// The band's rows of scaledComponent16() from `window`, a window of the image's rows.
QImage scaledComponentRows16(const QImage &window, int component, const Band &band);

} // namespace PlaneScaler
