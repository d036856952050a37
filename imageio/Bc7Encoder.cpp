/*
 * Turns 16 RGBA pixels into one 16-byte BC7 block by searching for two endpoints and a 4-bit index
 * per pixel with little squared error. A starting pair of float colours comes from the pixels'
 * extremes, is rounded to what the block can store, and is scored by giving each pixel its best
 * index. Outside the fast quality, the chosen indices feed a least-squares solve for new
 * endpoints, which are scored in turn. One Fit carries the best result so far through these steps
 * and is replaced only by a strictly smaller error; packing into bits comes last.
 */
#include "imageio/Bc7Encoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

using Colour = std::array<float, 4>;
using Endpoint = std::array<int, 4>; // 8-bit values whose lowest bit is the shared low bit

// A candidate encoding: index 0 stands for ends[0] and index 15 for ends[1]. The error starts at
// the largest value so that the first candidate scored replaces it.
struct Fit {
    Endpoint ends[2] = {};
    std::array<int, 16> indices = {};
    qint64 error = LLONG_MAX;
};

// Adding 32 before the shift rounds to nearest: from 0 to 255 at weight 21, (5355 + 32) >> 6 gives
// 84. The decoder's weighted() does the same sum, so errors measured here are those of the decoded
// block.
int interpolate(int a, int b, int weight)
{
    return ((64 - weight) * a + weight * b + 32) >> 6;
}

// The best index of every pixel for two quantised endpoints, and the block's squared error.
Fit assign(const BcBlocks::Pixels &pixels, const Endpoint &first, const Endpoint &second)
{
    Fit fit{{first, second}, {}, 0};
    std::array<std::array<int, 4>, 16> palette;
    for (int index = 0; index < 16; ++index) {
        for (int c = 0; c < 4; ++c)
            palette[size_t(index)][size_t(c)] = interpolate(first[size_t(c)], second[size_t(c)], Bc7Encoder::kWeights[index]);
    }
    for (int pixel = 0; pixel < 16; ++pixel) {
        int least = INT_MAX;
        for (int index = 0; index < 16; ++index) {
            int error = 0;
            for (int c = 0; c < 4; ++c) {
                const int difference = palette[size_t(index)][size_t(c)] - pixels[size_t(pixel * 4 + c)];
                error += difference * difference;
            }
            // Ties go to the lower index, so a block whose endpoints are equal gets index 0
            // throughout. The sum fits an int: four channels add at most 4 * 255 * 255 = 260100.
            if (error < least) {
                least = error;
                fit.indices[size_t(pixel)] = index;
            }
        }
        fit.error += least;
    }
    return fit;
}

// The nearest 8-bit value with the given low bit to each channel of `colour`.
Endpoint quantise(const Colour &colour, int lowBit)
{
    Endpoint end;
    for (int c = 0; c < 4; ++c) {
        // Only the upper 7 bits are free once the low bit is given: 200.3 with low bit 1 gives
        // 99.65, rounded to 100, hence 201. The clamp matters at the ends, where 255 with low bit
        // 0 would round to 128 and must stay at 127, hence 254.
        const int high = std::clamp(int(std::lround((colour[size_t(c)] - lowBit) / 2.0f)), 0, 127);
        end[size_t(c)] = high * 2 + lowBit;
    }
    return end;
}

float quantisationError(const Colour &colour, const Endpoint &end)
{
    float sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += (colour[size_t(c)] - end[size_t(c)]) * (colour[size_t(c)] - end[size_t(c)]);
    return sum;
}

// One low bit serves all four channels of an endpoint, so the choice is made on their summed
// error. For (10, 20, 30, 255) even costs 1 and odd costs 3, so even wins.
Endpoint quantiseNearest(const Colour &colour)
{
    const Endpoint even = quantise(colour, 0);
    const Endpoint odd = quantise(colour, 1);
    return quantisationError(colour, even) <= quantisationError(colour, odd) ? even : odd;
}

// Quantises two endpoints and keeps the better fit: each with its own nearest low bit, or,
// when trying them all, every pairing of low bits.
void tryEndpoints(const BcBlocks::Pixels &pixels, const Colour &first, const Colour &second, bool allLowBits, Fit *best)
{
    // Rounding each endpoint by itself needs one scoring pass instead of four, but ignores how the
    // two roundings act together on the interpolated colours.
    if (!allLowBits) {
        const Fit fit = assign(pixels, quantiseNearest(first), quantiseNearest(second));
        if (fit.error < best->error)
            *best = fit;
        return;
    }
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            const Fit fit = assign(pixels, quantise(first, a), quantise(second, b));
            if (fit.error < best->error)
                *best = fit;
        }
    }
}

// Opposite corners of the block's bounding box: the two colours combine the channels' separate
// minima and maxima, and need not be pixels of the block.
std::pair<Colour, Colour> channelExtremes(const BcBlocks::Pixels &pixels)
{
    Colour low{255, 255, 255, 255};
    Colour high{0, 0, 0, 0};
    for (int pixel = 0; pixel < 16; ++pixel) {
        for (int c = 0; c < 4; ++c) {
            low[size_t(c)] = std::min(low[size_t(c)], float(pixels[size_t(pixel * 4 + c)]));
            high[size_t(c)] = std::max(high[size_t(c)], float(pixels[size_t(pixel * 4 + c)]));
        }
    }
    return {low, high};
}

// The ends of the block's extent along its principal axis (power iteration on the covariance).
std::pair<Colour, Colour> principalExtremes(const BcBlocks::Pixels &pixels)
{
    Colour mean{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        for (int c = 0; c < 4; ++c)
            mean[size_t(c)] += pixels[size_t(pixel * 4 + c)] / 16.0f;
    }
    float covariance[4][4] = {};
    for (int pixel = 0; pixel < 16; ++pixel) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                covariance[i][j] += (pixels[size_t(pixel * 4 + i)] - mean[size_t(i)]) * (pixels[size_t(pixel * 4 + j)] - mean[size_t(j)]);
        }
    }
    const auto [low, high] = channelExtremes(pixels);
    Colour axis;
    // The channel ranges give the iteration its starting direction; the small addend keeps that
    // direction from being zero when all pixels are equal.
    for (int c = 0; c < 4; ++c)
        axis[size_t(c)] = high[size_t(c)] - low[size_t(c)] + 1e-3f;
    for (int step = 0; step < 8; ++step) {
        Colour next{};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                next[size_t(i)] += covariance[i][j] * axis[size_t(j)];
        }
        const float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2] + next[3] * next[3]);
        // A solid block has zero covariance, so the product vanishes and dividing by its length
        // would fail. The axis is then left as it was; every projection below is 0 and both ends
        // become the mean.
        if (length < 1e-6f)
            break;
        for (int c = 0; c < 4; ++c)
            axis[size_t(c)] = next[size_t(c)] / length;
    }
    float least = 1e30f;
    float most = -1e30f;
    for (int pixel = 0; pixel < 16; ++pixel) {
        float t = 0;
        // The pixel's signed distance from the mean along the axis; the least and the greatest of
        // these mark the two ends.
        for (int c = 0; c < 4; ++c)
            t += (pixels[size_t(pixel * 4 + c)] - mean[size_t(c)]) * axis[size_t(c)];
        least = std::min(least, t);
        most = std::max(most, t);
    }
    Colour first;
    Colour second;
    for (int c = 0; c < 4; ++c) {
        // A point on the axis line can leave the colour cube even though the pixels lie inside it,
        // hence the clamp.
        first[size_t(c)] = std::clamp(mean[size_t(c)] + least * axis[size_t(c)], 0.0f, 255.0f);
        second[size_t(c)] = std::clamp(mean[size_t(c)] + most * axis[size_t(c)], 0.0f, 255.0f);
    }
    return {first, second};
}

// The endpoints that best fit the pixels for the fit's indices, by least squares per channel.
bool leastSquares(const BcBlocks::Pixels &pixels, const Fit &fit, Colour *first, Colour *second)
{
    // Each pixel is modelled as v * first + w * second with v + w = 1. These sums form the 2 x 2
    // normal equations, whose matrix is shared by all channels, while ax and bx hold each
    // channel's right-hand side. With eight pixels at index 0 and eight at 15, aa = bb = 8 and ab
    // = 0, so each endpoint becomes the mean of its eight pixels.
    float aa = 0, ab = 0, bb = 0;
    Colour ax{}, bx{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        const float w = Bc7Encoder::kWeights[fit.indices[size_t(pixel)]] / 64.0f;
        const float v = 1.0f - w;
        aa += v * v;
        ab += v * w;
        bb += w * w;
        for (int c = 0; c < 4; ++c) {
            ax[size_t(c)] += v * pixels[size_t(pixel * 4 + c)];
            bx[size_t(c)] += w * pixels[size_t(pixel * 4 + c)];
        }
    }
    const float determinant = aa * bb - ab * ab;
    // When all pixels share one index, the equations cannot tell the endpoints apart and the
    // determinant is 0. The outputs are then left unset, so the caller must check the result.
    if (std::abs(determinant) < 1e-6f)
        return false;
    for (int c = 0; c < 4; ++c) {
        (*first)[size_t(c)] = std::clamp((bb * ax[size_t(c)] - ab * bx[size_t(c)]) / determinant, 0.0f, 255.0f);
        (*second)[size_t(c)] = std::clamp((aa * bx[size_t(c)] - ab * ax[size_t(c)]) / determinant, 0.0f, 255.0f);
    }
    return true;
}

// Appends the lowest `count` bits of `value`, lowest first, and moves the position on. Bits are
// only ever set, so the block must be zeroed beforehand.
void writeBits(uchar *block, int *position, quint32 value, int count)
{
    for (int bit = 0; bit < count; ++bit, ++*position) {
        if (value >> bit & 1)
            block[*position / 8] |= uchar(1 << (*position % 8));
    }
}

// Mode 6's layout; the first pixel's index must have its top bit clear, so the endpoints
// swap and the indices flip where it has not.
void pack(Fit fit, uchar *block)
{
    // The flip leaves the colours unchanged because the weights are symmetric: kWeights[15 - i] is
    // 64 - kWeights[i]. Index 12 (weight 51) becomes 3 (weight 13) with the ends exchanged.
    if (fit.indices[0] >= 8) {
        std::swap(fit.ends[0], fit.ends[1]);
        for (int &index : fit.indices)
            index = 15 - index;
    }
    std::fill_n(block, 16, uchar(0));
    int position = 0;
    // The mode is six zero bits and then a one. The fields fill the block exactly: 7 + 56 endpoint
    // bits + 2 low bits + 3 + 60 index bits = 128.
    writeBits(block, &position, 1u << 6, 7);
    for (int c = 0; c < 4; ++c) {
        writeBits(block, &position, quint32(fit.ends[0][size_t(c)] >> 1), 7);
        writeBits(block, &position, quint32(fit.ends[1][size_t(c)] >> 1), 7);
    }
    // Channel 0 can speak for the whole endpoint because quantise() gives all four channels the
    // same low bit.
    writeBits(block, &position, quint32(fit.ends[0][0] & 1), 1);
    writeBits(block, &position, quint32(fit.ends[1][0] & 1), 1);
    writeBits(block, &position, quint32(fit.indices[0]), 3);
    for (int pixel = 1; pixel < 16; ++pixel)
        writeBits(block, &position, quint32(fit.indices[size_t(pixel)]), 4);
}

} // namespace

// These must equal the decoder's 4-bit weights, and pack() relies on their symmetry.
const int Bc7Encoder::kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

void Bc7Encoder::encodeBlock(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block)
{
    Fit best;
    if (quality == GpuTextureOptions::Quality::Fast) {
        const auto [low, high] = channelExtremes(pixels);
        tryEndpoints(pixels, low, high, false, &best);
        pack(best, block);
        return;
    }
    const bool allLowBits = quality == GpuTextureOptions::Quality::Best;
    const auto [first, second] = principalExtremes(pixels);
    tryEndpoints(pixels, first, second, allLowBits, &best);
    const int rounds = quality == GpuTextureOptions::Quality::Best ? 6 : 2;
    for (int round = 0; round < rounds; ++round) {
        Colour refinedFirst;
        Colour refinedSecond;
        if (!leastSquares(pixels, best, &refinedFirst, &refinedSecond))
            break;
        const qint64 before = best.error;
        tryEndpoints(pixels, refinedFirst, refinedSecond, allLowBits, &best);
        // Without a gain `best` is unchanged, so another round would solve for the same endpoints
        // and score them again.
        if (best.error >= before)
            break;
    }
    pack(best, block);
}
