#include "core/PlaneScaler.h"

#include "base/ImageAllocator.h"
#include "base/Parallel.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The weights of a shrinking output's samples add up to this.
constexpr quint32 kWholeWeight = 1 << 14;
// Precision of the blend of two neighbours when enlarging: weights out of 256.
constexpr int kBlendBits = 8;
constexpr quint32 kBlendWhole = 1 << kBlendBits;
// Bits a sum across is shifted right by before it is summed down, when both axes shrink.
constexpr int kAcrossDropBits = 4;

// How one axis maps output positions onto the source, in 16.16 fixed point.
// Enlarging (the output at least as long as the source): output i blends source sample
// first[i] with the next one by weight[i] / 256; a weight of 0 takes first[i] alone.
// Shrinking: output i sums the samples from first[i] on: the first by weight[i], then
// middle[i] samples by `step` each, then one more by last[i], the weights adding up to
// kWholeWeight. Entry i describes output `offset` + i: a band of rows needs only its own.
struct Axis {
    bool enlarging = false;
    quint32 step = 0;
    int offset = 0;
    std::vector<int> first;
    std::vector<quint32> weight;
    std::vector<int> middle;
    std::vector<quint32> last;

    size_t at(int out) const { return size_t(out - offset); }
};

// Outputs [begin, end) of an enlarging axis.
Axis enlargingAxis(int source, int output, int begin, int end)
{
    Axis axis;
    axis.enlarging = true;
    axis.offset = begin;
    const size_t count = size_t(end - begin);
    axis.first.resize(count);
    axis.weight.resize(count);
    // Output centres sit half a step in: the first ones may fall before the first sample.
    const qint64 increment = (qint64(source) << 16) / output;
    qint64 position = 0x8000LL * source / output - 0x8000 + begin * increment;
    for (size_t i = 0; i < count; ++i, position += increment) {
        const qint64 index = position >> 16;
        axis.first[i] = int(std::max<qint64>(0, index));
        axis.weight[i] = index < 0 || index >= source - 1 ? 0 : quint32((position >> 8) & 0xff);
    }
    return axis;
}

// Outputs [begin, end) of a shrinking axis.
Axis shrinkingAxis(int source, int output, int begin, int end)
{
    Axis axis;
    axis.step = quint32(((qint64(output) << 14) + source - 1) / source);
    axis.offset = begin;
    const size_t count = size_t(end - begin);
    axis.first.resize(count);
    axis.weight.resize(count);
    axis.middle.resize(count);
    axis.last.resize(count);
    const qint64 increment = (qint64(source) << 16) / output;
    qint64 position = begin * increment;
    for (size_t i = 0; i < count; ++i, position += increment) {
        axis.first[i] = int(position >> 16);
        axis.weight[i] = quint32(((0x10000 - (position & 0xffff)) * axis.step) >> 16);
        quint32 rest = kWholeWeight - axis.weight[i];
        int middle = 0;
        for (; rest > axis.step; rest -= axis.step)
            ++middle;
        axis.middle[i] = middle;
        axis.last[i] = rest;
    }
    return axis;
}

// Outputs [begin, end) of the axis from `source` samples to `output`.
Axis axisFor(int source, int output, int begin, int end)
{
    return output >= source ? enlargingAxis(source, output, begin, end) : shrinkingAxis(source, output, begin, end);
}

// The output's pixels, taken once before the bands start so no thread touches the image;
// its first row is output row `firstRow`.
struct Target {
    uchar *bits;
    qsizetype bytesPerLine;
    int firstRow;

    uchar *row(int outY) const { return bits + (outY - firstRow) * bytesPerLine; }
};

// A window of source rows: source row y is the window's row y - top.
class Window
{
public:
    Window(const QImage &image, int top) : m_image(image), m_top(top) {}
    int width() const { return m_image.width(); }
    const uchar *line(int y) const { return m_image.constScanLine(y - m_top); }

private:
    const QImage &m_image;
    int m_top;
};

// The samples of a gray plane.
class GraySamples
{
public:
    explicit GraySamples(const Window &window) : m_window(window) {}
    int width() const { return m_window.width(); }
    const uchar *row(int y) const { return m_window.line(y); }
    static quint32 at(const uchar *row, size_t i) { return row[i]; }

private:
    Window m_window;
};

// One 8-bit component of 32-bit pixels, read in place: the plane is never made.
class ComponentSamples
{
public:
    ComponentSamples(const Window &window, int shift) : m_window(window), m_shift(shift) {}
    int width() const { return m_window.width(); }
    const quint32 *row(int y) const { return reinterpret_cast<const quint32 *>(m_window.line(y)); }
    quint32 at(const quint32 *row, size_t i) const { return (row[i] >> m_shift) & 0xffu; }

private:
    Window m_window;
    int m_shift;
};

// Blends two values by `weight` / 256, rounding down.
inline quint32 blend(quint32 a, quint32 b, quint32 weight)
{
    return (a * (kBlendWhole - weight) + b * weight) >> kBlendBits;
}

// Every shrinking output of `x` summed across one source row.
template <typename Samples>
void sumAcross(const Samples &samples, int y, const Axis &x, quint32 *out)
{
    const auto row = samples.row(y);
    for (size_t i = 0; i < x.first.size(); ++i) {
        const size_t first = size_t(x.first[i]);
        const size_t middle = size_t(x.middle[i]);
        quint32 whole = 0;
        for (size_t k = 1; k <= middle; ++k)
            whole += samples.at(row, first + k);
        out[i] = samples.at(row, first) * x.weight[i] + whole * x.step + samples.at(row, first + middle + 1) * x.last[i];
    }
}

// Source rows summed across, the last two kept: neighbouring output rows share rows.
template <typename Samples>
class AcrossRows
{
public:
    AcrossRows(const Samples &samples, const Axis &x) : m_samples(samples), m_x(x)
    {
        for (std::vector<quint32> &row : m_rows)
            row.resize(x.first.size());
    }

    const quint32 *row(int index)
    {
        for (size_t slot = 0; slot < m_rows.size(); ++slot) {
            if (m_index[slot] == index) {
                m_older = slot ^ 1;
                return m_rows[slot].data();
            }
        }
        const size_t slot = m_older;
        sumAcross(m_samples, index, m_x, m_rows[slot].data());
        m_index[slot] = index;
        m_older = slot ^ 1;
        return m_rows[slot].data();
    }

private:
    const Samples &m_samples;
    const Axis &m_x;
    std::array<std::vector<quint32>, 2> m_rows;
    std::array<int, 2> m_index = {-1, -1};
    size_t m_older = 0;
};

// Output rows [first, end) when the width shrinks: rows summed across, then down.
template <typename Samples>
void scaleRowsAcrossFirst(const Samples &samples, const Axis &x, const Axis &y, const Target &out, int first, int end)
{
    AcrossRows<Samples> across(samples, x);
    const size_t width = x.first.size();
    std::vector<quint32> down(width);
    for (int outY = first; outY < end; ++outY) {
        uchar *target = out.row(outY);
        const int top = y.first[y.at(outY)];
        const quint32 weight = y.weight[y.at(outY)];
        if (y.enlarging) {
            const quint32 *upper = across.row(top);
            const quint32 *lower = weight > 0 ? across.row(top + 1) : upper;
            for (size_t i = 0; i < width; ++i)
                target[i] = uchar(blend(upper[i], lower[i], weight) >> 14);
            continue;
        }
        const auto addRow = [&](int index, quint32 rowWeight) {
            const quint32 *row = across.row(index);
            for (size_t i = 0; i < width; ++i)
                down[i] += (row[i] >> kAcrossDropBits) * rowWeight;
        };
        std::fill(down.begin(), down.end(), 0);
        const int middle = y.middle[y.at(outY)];
        addRow(top, weight);
        for (int k = 1; k <= middle; ++k)
            addRow(top + k, y.step);
        addRow(top + middle + 1, y.last[y.at(outY)]);
        for (size_t i = 0; i < width; ++i)
            target[i] = uchar(down[i] >> 24);
    }
}

// The samples of a 16-bit gray plane.
class Gray16Samples
{
public:
    explicit Gray16Samples(const Window &window) : m_window(window) {}
    int width() const { return m_window.width(); }
    const quint16 *row(int y) const { return reinterpret_cast<const quint16 *>(m_window.line(y)); }
    static quint32 at(const quint16 *row, size_t i) { return row[i]; }

private:
    Window m_window;
};

// One 16-bit component of 64-bit pixels (RGBA64 or RGBX64), read in place.
class Component16Samples
{
public:
    Component16Samples(const Window &window, int component) : m_window(window), m_component(size_t(component)) {}
    int width() const { return m_window.width(); }
    const quint16 *row(int y) const { return reinterpret_cast<const quint16 *>(m_window.line(y)) + m_component; }
    static quint32 at(const quint16 *row, size_t i) { return row[4 * i]; }

private:
    Window m_window;
    size_t m_component;
};

// Blends two 16-bit values, or two sums out of kWholeWeight, by `weight` / 256 in 64 bits,
// rounding down once at the end. The toolkit's 64-bit blend rounds each side down on its own
// and loses up to a unit a side (a flat 65535 blends to 65534); this keeps a flat plane flat.
inline quint64 blend16(quint64 a, quint64 b, quint32 weight)
{
    return (a * (kBlendWhole - weight) + b * weight) >> kBlendBits;
}

// Output rows [first, end) at 16 bits when the width shrinks: rows summed across, then down
// (no bits dropped between, unlike at 8 bits).
template <typename Samples>
void scaleRowsAcrossFirst16(const Samples &samples, const Axis &x, const Axis &y, const Target &out, int first,
                            int end)
{
    AcrossRows<Samples> across(samples, x);
    const size_t width = x.first.size();
    std::vector<quint64> down(width);
    for (int outY = first; outY < end; ++outY) {
        quint16 *target = reinterpret_cast<quint16 *>(out.row(outY));
        const int top = y.first[y.at(outY)];
        const quint32 weight = y.weight[y.at(outY)];
        if (y.enlarging) {
            const quint32 *upper = across.row(top);
            const quint32 *lower = weight > 0 ? across.row(top + 1) : upper;
            for (size_t i = 0; i < width; ++i)
                target[i] = quint16(blend16(upper[i], lower[i], weight) >> 14);
            continue;
        }
        const auto addRow = [&](int index, quint32 rowWeight) {
            const quint32 *row = across.row(index);
            for (size_t i = 0; i < width; ++i)
                down[i] += quint64(row[i]) * rowWeight;
        };
        std::fill(down.begin(), down.end(), 0);
        const int middle = y.middle[y.at(outY)];
        addRow(top, weight);
        for (int k = 1; k <= middle; ++k)
            addRow(top + k, y.step);
        addRow(top + middle + 1, y.last[y.at(outY)]);
        for (size_t i = 0; i < width; ++i)
            target[i] = quint16(down[i] >> 28);
    }
}

// One output row's source columns resampled down: blended values when the height grows,
// sums out of kWholeWeight when it shrinks. Returns the bits to drop at the end. Blended in
// 64 bits, where sums of 16-bit samples would overflow 32 (8-bit ones blend the same either way).
template <typename Samples>
int resampleDown(const Samples &samples, const Axis &y, int outY, quint32 *columns)
{
    const size_t width = size_t(samples.width());
    const int top = y.first[y.at(outY)];
    const quint32 weight = y.weight[y.at(outY)];
    if (y.enlarging) {
        const auto upper = samples.row(top);
        const auto lower = samples.row(weight > 0 ? top + 1 : top);
        for (size_t c = 0; c < width; ++c)
            columns[c] = quint32(blend16(samples.at(upper, c), samples.at(lower, c), weight));
        return 0;
    }
    const auto addRow = [&](int index, quint32 rowWeight) {
        const auto row = samples.row(index);
        for (size_t c = 0; c < width; ++c)
            columns[c] += samples.at(row, c) * rowWeight;
    };
    std::fill(columns, columns + width, 0);
    const int middle = y.middle[y.at(outY)];
    addRow(top, weight);
    for (int k = 1; k <= middle; ++k)
        addRow(top + k, y.step);
    addRow(top + middle + 1, y.last[y.at(outY)]);
    return 14;
}

// Output rows [first, end) of `Out` samples (8 or 16 bits) when the width grows or stays:
// columns resampled down, then neighbours blended across.
template <typename Out, typename Samples>
void scaleRowsDownFirst(const Samples &samples, const Axis &x, const Axis &y, const Target &out, int first, int end)
{
    std::vector<quint32> columns(size_t(samples.width()));
    const size_t width = x.first.size();
    for (int outY = first; outY < end; ++outY) {
        const int shift = resampleDown(samples, y, outY, columns.data());
        Out *target = reinterpret_cast<Out *>(out.row(outY));
        for (size_t i = 0; i < width; ++i) {
            const quint32 *left = columns.data() + x.first[i];
            const quint32 weight = x.weight[i];
            target[i] = Out((weight > 0 ? blend16(left[0], left[1], weight) : left[0]) >> shift);
        }
    }
}

// Rows [band.y0, band.y1) of the samples resampled by area to `band.size` as a gray plane of
// `Out` samples (8 or 16 bits), on every core.
template <typename Out, typename Samples>
QImage resampledByArea(const Samples &samples, const PlaneScaler::Band &band)
{
    constexpr bool wide = sizeof(Out) == 2;
    const QSize rows(band.size.width(), band.y1 - band.y0);
    QImage out = ImageAllocator::allocate(rows, wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    if (out.isNull())
        return out; // out of memory
    const Axis x = axisFor(band.source.width(), band.size.width(), 0, band.size.width());
    const Axis y = axisFor(band.source.height(), band.size.height(), band.y0, band.y1);
    const Target target = {out.bits(), out.bytesPerLine(), band.y0};
    Parallel::forEachRowBand(rows.height(), rows.width(), [&](int first, int end) {
        if (x.enlarging)
            scaleRowsDownFirst<Out>(samples, x, y, target, band.y0 + first, band.y0 + end);
        else if constexpr (wide)
            scaleRowsAcrossFirst16(samples, x, y, target, band.y0 + first, band.y0 + end);
        else
            scaleRowsAcrossFirst(samples, x, y, target, band.y0 + first, band.y0 + end);
    });
    return out;
}

// The band of a whole image scaled to `size`: all its rows.
PlaneScaler::Band wholeBand(const QImage &image, const QSize &size)
{
    return {image.size(), 0, size, 0, size.height()};
}

// Whether the window and band can give any rows.
bool isScalable(const QImage &window, const PlaneScaler::Band &band)
{
    return !window.isNull() && !band.size.isEmpty() && band.y0 < band.y1;
}

} // namespace

// Whether the toolkit resamples by area, as this does: when an axis shrinks by more than
// half, or when the source is large enough for it to resample on several threads. Other
// scales it draws with bilinear filtering instead.
bool PlaneScaler::resamplesByArea(const QSize &source, const QSize &size)
{
    constexpr qint64 kThreadedPixels = 1 << 20;
    return size.width() * 2 < source.width() || size.height() * 2 < source.height()
        || qint64(source.width()) * source.height() >= kThreadedPixels;
}

std::pair<int, int> PlaneScaler::sourceRows(int source, int output, int y0, int y1)
{
    if (y0 >= y1)
        return {0, 0};
    const Axis axis = axisFor(source, output, y0, y1);
    int last = 0;
    for (size_t i = 0; i < axis.first.size(); ++i) {
        // Enlarging reads the next sample only where it blends it in; shrinking always reads
        // its last sample, whose weight is never 0.
        const int reach = axis.enlarging ? (axis.weight[i] > 0 ? 1 : 0) : axis.middle[i] + 1;
        last = std::max(last, axis.first[i] + reach);
    }
    return {axis.first.front(), last + 1};
}

QImage PlaneScaler::scaled(const QImage &plane, const QSize &size)
{
    if (plane.isNull() || size.isEmpty())
        return QImage();
    if (plane.size() == size)
        return plane;
    if (!resamplesByArea(plane.size(), size))
        return plane.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaledRows(plane, wholeBand(plane, size));
}

QImage PlaneScaler::scaledRows(const QImage &window, const Band &band)
{
    if (!isScalable(window, band))
        return QImage();
    return resampledByArea<uchar>(GraySamples(Window(window, band.top)), band);
}

QImage PlaneScaler::scaledComponent(const QImage &image, int shift, const QSize &size)
{
    return scaledComponentRows(image, shift, wholeBand(image, size));
}

QImage PlaneScaler::scaledComponentRows(const QImage &window, int shift, const Band &band)
{
    if (!isScalable(window, band))
        return QImage();
    return resampledByArea<uchar>(ComponentSamples(Window(window, band.top), shift), band);
}

QImage PlaneScaler::scaled16(const QImage &plane, const QSize &size)
{
    if (plane.isNull() || size.isEmpty())
        return QImage();
    if (plane.size() == size)
        return plane;
    // Every pair by area, also those the toolkit would paint: its painted path moves values
    // (a flat 65535 comes back 65533), and sixteen bits are kept for every level.
    return scaledRows16(plane, wholeBand(plane, size));
}

QImage PlaneScaler::scaledRows16(const QImage &window, const Band &band)
{
    if (!isScalable(window, band))
        return QImage();
    return resampledByArea<quint16>(Gray16Samples(Window(window, band.top)), band);
}

QImage PlaneScaler::scaledComponent16(const QImage &image, int component, const QSize &size)
{
    return scaledComponentRows16(image, component, wholeBand(image, size));
}

QImage PlaneScaler::scaledComponentRows16(const QImage &window, int component, const Band &band)
{
    if (!isScalable(window, band))
        return QImage();
    return resampledByArea<quint16>(Component16Samples(Window(window, band.top), component), band);
}
