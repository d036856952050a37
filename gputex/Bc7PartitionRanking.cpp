/*
 * Estimates, without fitting endpoints, how well each partition would suit a block, and returns
 * the lowest-scoring ones. Sums are taken once per pixel; a partition's subsets get theirs by
 * adding those up, and the scatter matrix they give shows how much of the spread a single line
 * would miss. The pixel masks that select a subset live in a table shared by all calls and built
 * on first use.
 */
#include "gputex/Bc7PartitionRanking.h"

#include "gputex/Bc7Modes.h"

#include <algorithm>
#include <cmath>

namespace {

using Masks = std::array<std::array<std::array<quint16, 3>, 64>, 2>; // two or three subsets

Masks buildMasks()
{
    Masks masks{};
    for (int subsets = 2; subsets <= 3; ++subsets) {
        for (int partition = 0; partition < 64; ++partition) {
            for (int pixel = 0; pixel < 16; ++pixel) {
                const int subset = Bc7Modes::subsetOf(subsets, partition, pixel);
                masks[size_t(subsets - 2)][size_t(partition)][size_t(subset)] |= quint16(1 << pixel);
            }
        }
    }
    return masks;
}

const Masks &masks()
{
    // A local static is built once even when several threads arrive together, and is only read
    // after that.
    static const Masks table = buildMasks();
    return table;
}

// The sums a subset's scatter matrix comes from: the channels' values and their products.
struct Moments
{
    float count = 0;
    std::array<float, 14> sums = {}; // 4 values, then the 10 products a <= b
};

Moments pixelMoments(const BcBlocks::Pixels &pixels, int pixel)
{
    Moments moments;
    moments.count = 1;
    // The products follow the values in the order rr, rg, rb, ra, gg and so on, so green squared
    // is at 8. offAxisError walks them in the same order.
    int at = 4;
    for (int a = 0; a < 4; ++a) {
        moments.sums[size_t(a)] = pixels[size_t(pixel * 4 + a)];
        for (int b = a; b < 4; ++b)
            moments.sums[size_t(at++)] = float(pixels[size_t(pixel * 4 + a)]) * float(pixels[size_t(pixel * 4 + b)]);
    }
    return moments;
}

// The sums are whole numbers of at most 16 * 255 * 255 = 1040400, which a float holds exactly, so
// subtracting a subset leaves no rounding behind.
void add(Moments *total, const Moments &more, float sign)
{
    total->count += sign * more.count;
    for (size_t i = 0; i < total->sums.size(); ++i)
        total->sums[i] += sign * more.sums[i];
}

struct BlockMoments
{
    std::array<Moments, 16> pixels;
    Moments whole;
};

BlockMoments blockMoments(const BcBlocks::Pixels &pixels)
{
    BlockMoments block;
    for (int pixel = 0; pixel < 16; ++pixel) {
        block.pixels[size_t(pixel)] = pixelMoments(pixels, pixel);
        add(&block.whole, block.pixels[size_t(pixel)], 1);
    }
    return block;
}

Moments momentsOf(const BlockMoments &block, quint16 mask)
{
    Moments moments;
    for (int pixel = 0; pixel < 16; ++pixel) {
        if (mask >> pixel & 1)
            add(&moments, block.pixels[size_t(pixel)], 1);
    }
    return moments;
}

// What the pixels' spread leaves off their principal axis: the scatter's trace less its
// largest eigenvalue, found by a few steps of power iteration.
float offAxisError(const Moments &moments, int channels)
{
    // One pixel has no spread, and an empty subset would divide by 0 below.
    if (moments.count < 1.5f)
        return 0;
    float scatter[4][4];
    float trace = 0;
    int widest = 0;
    int at = 4;
    for (int a = 0; a < 4; ++a) {
        // The position moves on for left-out channels too, or later products would be misread. Two
        // pixels with red 10 and 20 give 500 - 30 * 30 / 2 = 50, the sum of their squared
        // distances from the mean 15.
        for (int b = a; b < 4; ++b, ++at) {
            if (b < channels)
                scatter[a][b] = scatter[b][a] = moments.sums[size_t(at)] - moments.sums[size_t(a)] * moments.sums[size_t(b)] / moments.count;
        }
        if (a < channels) {
            trace += scatter[a][a];
            widest = scatter[a][a] > scatter[widest][widest] ? a : widest;
        }
    }
    // From the widest channel's row, which no principal axis is square to.
    std::array<float, 4> axis = {};
    for (int a = 0; a < channels; ++a)
        axis[size_t(a)] = scatter[widest][a];
    float largest = 0;
    for (int step = 0; step < 4; ++step) {
        std::array<float, 4> next = {};
        for (int a = 0; a < channels; ++a) {
            for (int b = 0; b < channels; ++b)
                next[size_t(a)] += scatter[a][b] * axis[size_t(b)];
        }
        float length = 0;
        for (int a = 0; a < channels; ++a)
            length += next[size_t(a)] * next[size_t(a)];
        length = std::sqrt(length);
        // Pixels of one colour give a scatter of zeros, and this returns before the division by
        // the length.
        if (length < 1e-6f)
            return 0;
        // From the second step on the axis has unit length, so the length of its product
        // approaches the largest eigenvalue.
        largest = length;
        for (int a = 0; a < channels; ++a)
            axis[size_t(a)] = next[size_t(a)] / length;
    }
    return std::max(0.0f, trace - largest);
}

} // namespace

quint16 Bc7PartitionRanking::subsetMask(int subsets, int partition, int subset)
{
    if (subsets == 1)
        return 0xffff;
    return masks()[size_t(subsets - 2)][size_t(partition)][size_t(subset)];
}

Bc7PartitionRanking::Ranking Bc7PartitionRanking::rank(const BcBlocks::Pixels &pixels, int subsets, int available,
                                                       int channels, int wanted)
{
    const BlockMoments block = blockMoments(pixels);
    std::array<std::pair<float, int>, 64> scored;
    for (int partition = 0; partition < available; ++partition) {
        // The first subset's moments are what the others leave of the whole block's.
        Moments first = block.whole;
        float error = 0;
        for (int subset = 1; subset < subsets; ++subset) {
            const Moments moments = momentsOf(block, subsetMask(subsets, partition, subset));
            add(&first, moments, -1);
            error += offAxisError(moments, channels);
        }
        // Pairs compare by score, then by number, so equal scores favour the lower partition.
        scored[size_t(partition)] = {error + offAxisError(first, channels), partition};
    }
    Ranking ranking;
    ranking.count = std::min(wanted, available);
    // Sorting stops at the available partitions: the entries past them still hold a score of 0 and
    // would come first.
    std::partial_sort(scored.begin(), scored.begin() + ranking.count, scored.begin() + available);
    for (int i = 0; i < ranking.count; ++i)
        ranking.partitions[size_t(i)] = scored[size_t(i)].second;
    return ranking;
}
