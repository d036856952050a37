/*
 * Builds a mip chain by repeatedly halving a floating-point copy of the top image. Each step
 * resizes rows and then columns with precomputed taps, and works from the unrounded plane of the
 * level before, so rounding errors do not pile up down the chain. If alpha coverage is to be kept,
 * the rounded image of each level has its alpha scaled towards the top level's coverage, while the
 * plane stays unscaled for the next step. Images are read as four channels with alpha last, 16
 * bits each for Format_RGBA64 and 8 bits otherwise.
 */
#include "gputex/Mipmaps.h"

#include "base/Parallel.h"
#include "gputex/GpuTexture.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr int kChannels = 4;

// A level kept unrounded, four values a pixel.
struct Plane {
    int width = 0;
    int height = 0;
    // Row by row without padding, in the units of the source image: 0 to 255 or 0 to 65535, though
    // Kaiser filtering can overshoot either end.
    std::vector<float> values;
};

// The input samples one output sample takes, with their weights (summing to 1).
struct Tap {
    int index;
    float weight;
};
using Taps = std::vector<std::vector<Tap>>;

Taps boxTaps(int from, int to)
{
    Taps taps(static_cast<size_t>(to));
    const double scale = double(from) / to;
    for (int out = 0; out < to; ++out) {
        const double start = out * scale;
        const double end = start + scale;
        for (int in = int(std::floor(start)); in < end && in < from; ++in) {
            const double overlap = std::min(end, in + 1.0) - std::max(start, double(in));
            if (overlap > 0)
                taps[size_t(out)].push_back({in, float(overlap / scale)});
        }
    }
    return taps;
}

// The modified Bessel function of order 0 as its power series, each term being the last times (x /
// 2k) squared. The argument here is at most 4, for which the terms have long become negligible by
// the 29th.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A sinc under a Kaiser window, with `t` in output pixels from the centre. The early return also
// keeps the square root's argument positive. Between 1 and 2 the sinc is negative, so filtered
// values can leave the input's range.
double kaiserSinc(double t)
{
    constexpr double kRadius = 3.0;
    constexpr double kAlpha = 4.0;
    if (std::abs(t) >= kRadius)
        return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
    const double r = t / kRadius;
    return sinc * besselI0(kAlpha * std::sqrt(1.0 - r * r)) / besselI0(kAlpha);
}

int edgeIndex(int index, int size, GpuTextureOptions::MipEdge edge)
{
    if (edge == GpuTextureOptions::MipEdge::Wrap)
        return ((index % size) + size) % size;
    return std::clamp(index, 0, size - 1);
}

Taps kaiserTaps(int from, int to, GpuTextureOptions::MipEdge edge)
{
    Taps taps(static_cast<size_t>(to));
    const double scale = double(from) / to;
    for (int out = 0; out < to; ++out) {
        const double centre = (out + 0.5) * scale;
        std::vector<Tap> &row = taps[size_t(out)];
        double total = 0.0;
        // The window reaches 3 output pixels to each side, so the loop can run past the edges.
        // From 8 to 4, output 0 has its centre at 1 and visits -5 to 7; input 7 lies 3.25 away and
        // drops out, which leaves 12 taps.
        for (int in = int(std::floor(centre - 3.0 * scale)); in <= int(std::ceil(centre + 3.0 * scale)); ++in) {
            const double weight = kaiserSinc((in + 0.5 - centre) / scale);
            if (weight == 0.0)
                continue;
            row.push_back({edgeIndex(in, from, edge), float(weight)});
            total += weight;
        }
        // The sampled weights do not add up to 1 by themselves; without this division a flat area
        // would change brightness from level to level.
        for (Tap &tap : row)
            tap.weight = float(tap.weight / total);
    }
    return taps;
}

Taps tapsFor(int from, int to, const GpuTextureOptions &options)
{
    // A side that keeps its length, such as one already down to 1 while the other still shrinks,
    // is copied as it is instead of being filtered.
    if (from == to) {
        Taps same(static_cast<size_t>(to));
        for (int i = 0; i < to; ++i)
            same[size_t(i)] = {{i, 1.0f}};
        return same;
    }
    return options.mipFilter == GpuTextureOptions::MipFilter::Kaiser ? kaiserTaps(from, to, options.mipEdge)
                                                                   : boxTaps(from, to);
}

// `taps` needs one entry per output column, with indices inside the input's width. Bands write
// separate rows of `out` and only read the rest, so they can run in parallel.
Plane resizeRows(const Plane &in, int width, const Taps &taps)
{
    Plane out{width, in.height, std::vector<float>(size_t(width) * size_t(in.height) * kChannels)};
    Parallel::forEachRowBand(in.height, width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float *source = in.values.data() + size_t(y) * size_t(in.width) * kChannels;
            float *target = out.values.data() + size_t(y) * size_t(width) * kChannels;
            for (int x = 0; x < width; ++x) {
                float sum[kChannels] = {};
                for (const Tap &tap : taps[size_t(x)]) {
                    for (int c = 0; c < kChannels; ++c)
                        sum[c] += tap.weight * source[size_t(tap.index) * kChannels + size_t(c)];
                }
                std::copy(sum, sum + kChannels, target + size_t(x) * kChannels);
            }
        }
    });
    return out;
}

Plane resizeColumns(const Plane &in, int height, const Taps &taps)
{
    const size_t rowValues = size_t(in.width) * kChannels;
    Plane out{in.width, height, std::vector<float>(rowValues * size_t(height))};
    Parallel::forEachRowBand(height, in.width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float *target = out.values.data() + size_t(y) * rowValues;
            // Adds whole input rows to the target row, which keeps memory access sequential
            // instead of walking down columns. It relies on the vector having started out as
            // zeros.
            for (const Tap &tap : taps[size_t(y)]) {
                const float *source = in.values.data() + size_t(tap.index) * rowValues;
                for (size_t i = 0; i < rowValues; ++i)
                    target[i] += tap.weight * source[i];
            }
        }
    });
    return out;
}

Plane downsample(const Plane &in, const GpuTextureOptions &options)
{
    const int width = GpuTexture::levelSide(in.width, 1);
    const int height = GpuTexture::levelSide(in.height, 1);
    // An 8 by 4 plane becomes 4 by 4 here and 4 by 2 in the next step.
    const Plane rows = resizeRows(in, width, tapsFor(in.width, width, options));
    return resizeColumns(rows, height, tapsFor(in.height, height, options));
}

bool isSixteenBits(const QImage &image)
{
    return image.format() == QImage::Format_RGBA64;
}

Plane planeOf(const QImage &image)
{
    Plane plane{image.width(), image.height(), std::vector<float>(size_t(image.width()) * size_t(image.height()) * kChannels)};
    const bool wide = isSixteenBits(image);
    // Rows are fetched one by one because a QImage line may be longer than its pixels, while the
    // plane has no padding.
    for (int y = 0; y < image.height(); ++y) {
        float *target = plane.values.data() + size_t(y) * size_t(image.width()) * kChannels;
        const size_t count = size_t(image.width()) * kChannels;
        if (wide) {
            const auto *source = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            std::copy(source, source + count, target);
        } else {
            const uchar *source = image.constScanLine(y);
            std::copy(source, source + count, target);
        }
    }
    return plane;
}

template <typename Sample>
void storeRows(const Plane &plane, QImage *image, float maximum)
{
    for (int y = 0; y < plane.height; ++y) {
        auto *target = reinterpret_cast<Sample *>(image->scanLine(y));
        const float *source = plane.values.data() + size_t(y) * size_t(plane.width) * kChannels;
        // Clamping comes before the conversion because a Kaiser overshoot, say -3.2 or 256.4 in 8
        // bits, would otherwise wrap around in the unsigned sample.
        for (size_t i = 0; i < size_t(plane.width) * kChannels; ++i)
            target[i] = Sample(std::lround(std::clamp(source[i], 0.0f, maximum)));
    }
}

QImage imageOf(const Plane &plane, QImage::Format format)
{
    QImage image(plane.width, plane.height, format);
    // A QImage that cannot be allocated comes out null rather than throwing; this turns it into
    // the same exception the planes' vectors raise.
    if (image.isNull())
        throw std::bad_alloc();
    if (format == QImage::Format_RGBA64)
        storeRows<quint16>(plane, &image, 65535.0f);
    else
        storeRows<uchar>(plane, &image, 255.0f);
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    if (isSixteenBits(image))
        return reinterpret_cast<const quint16 *>(image.constScanLine(y))[x * kChannels + 3];
    return image.constScanLine(y)[x * kChannels + 3];
}

double coverageOf(const QImage &image, int threshold, double scale)
{
    const int maximum = isSixteenBits(image) ? 65535 : 255;
    qint64 covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Scales, rounds and caps just as scaleAlpha() does, so the coverage measured for a
            // scale is the one the level has after it is applied.
            if (std::min(double(maximum), std::round(alphaAt(image, x, y) * scale)) >= threshold)
                ++covered;
        }
    }
    return double(covered) / (qint64(image.width()) * image.height());
}

// The reference is given in 8-bit terms; 257 is 65535 / 255, so 255 maps to 65535 and 128 to
// 32896.
int thresholdOf(const QImage &image, int reference)
{
    return isSixteenBits(image) ? reference * 257 : reference;
}

// Where the level's coverage crosses `target` on the way from scale 1 outwards (up when
// raising, towards 0 when lowering): `reached` is the scale nearest 1 whose coverage gets to
// the target, `before` the last scale short of it. Coverage only grows with the scale, so
// halving the interval finds them.
struct Crossing {
    double before;
    double reached;
};

Crossing crossingOf(const QImage &level, int threshold, double target, bool raise)
{
    const auto reaches = [&](double scale) {
        const double coverage = coverageOf(level, threshold, scale);
        return raise ? coverage >= target : coverage <= target;
    };
    // At 256 even an 8-bit alpha of 1 reaches the maximum, while an alpha of 0 stays 0 at any
    // scale, so a target can remain out of reach.
    Crossing crossing{1.0, raise ? 256.0 : 0.0};
    if (reaches(1.0))
        return {1.0, 1.0};
    if (!reaches(crossing.reached))
        return {crossing.reached, crossing.reached};
    // Throughout, `before` misses the target and `reached` meets it. Forty halvings shrink the
    // widest interval, 255, to less than a billionth.
    for (int step = 0; step < 40; ++step) {
        const double middle = 0.5 * (crossing.before + crossing.reached);
        (reaches(middle) ? crossing.reached : crossing.before) = middle;
    }
    return crossing;
}

// The alpha scale that brings the level's coverage nearest the wanted fraction, and of the
// scales that do, the one nearest 1: a level whose own filtering already gives the nearest
// coverage keeps its alpha, and one that needs a scale changes no more than that takes.
double coverageScale(const QImage &level, int threshold, double wanted)
{
    const double atOne = coverageOf(level, threshold, 1.0);
    const bool raise = atOne < wanted;
    const Crossing crossing = crossingOf(level, threshold, wanted, raise);
    const double reached = coverageOf(level, threshold, crossing.reached);
    const double before = coverageOf(level, threshold, crossing.before);
    // Coverage moves in steps, so the target may fall between two. With alphas 10, 100, 120 and
    // 200, threshold 128 and 0.3 wanted, scale 1 covers 0.25 and about 1.0625 covers 0.5; 0.25 is
    // nearer, and the second search finds it already met at scale 1. With 0.5 wanted, 1.0625 is
    // returned.
    if (std::abs(reached - wanted) < std::abs(before - wanted))
        return crossing.reached;
    // The nearest scale to 1 with the coverage short of the crossing.
    return crossingOf(level, threshold, before, raise).reached;
}

void scaleAlpha(QImage *level, double scale)
{
    const bool wide = isSixteenBits(*level);
    for (int y = 0; y < level->height(); ++y) {
        for (int x = 0; x < level->width(); ++x) {
            if (wide) {
                quint16 &alpha = reinterpret_cast<quint16 *>(level->scanLine(y))[x * kChannels + 3];
                alpha = quint16(std::min(65535.0, std::round(alpha * scale)));
            } else {
                uchar &alpha = level->scanLine(y)[x * kChannels + 3];
                alpha = uchar(std::min(255.0, std::round(alpha * scale)));
            }
        }
    }
}

} // namespace

double Mipmaps::alphaCoverage(const QImage &level, int reference)
{
    return coverageOf(level, thresholdOf(level, reference), 1.0);
}

QList<QImage> Mipmaps::build(const QImage &top, const GpuTextureOptions &options)
{
    QList<QImage> levels{top};
    const int count = GpuTexture::fullChainLength(top.width(), top.height());
    // The top image is always the first entry, unchanged; a chain of one needs no plane.
    if (count == 1)
        return levels;
    // Measured once on the top level, so each level aims at the same fraction instead of following
    // the one above. A negative option turns the adjustment off.
    const double wanted = options.alphaCoverage >= 0 ? alphaCoverage(top, options.alphaCoverage) : 0.0;
    Plane plane = planeOf(top);
    for (int level = 1; level < count; ++level) {
        plane = downsample(plane, options);
        QImage image = imageOf(plane, top.format());
        if (options.alphaCoverage >= 0) {
            const int threshold = thresholdOf(image, options.alphaCoverage);
            // Only the image is scaled: were the plane scaled too, the next level would be
            // filtered from alpha that had already been adjusted.
            scaleAlpha(&image, coverageScale(image, threshold, wanted));
        }
        levels.append(image);
    }
    return levels;
}
