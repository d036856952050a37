/*
 * Finds endpoints, low bits and indices that reproduce chosen channels of a block's masked pixels
 * with little squared error, within a mode's storage widths. A first guess comes from the pixels'
 * spread along an estimated main axis; it is rounded to stored values, every masked pixel gets an
 * index, and the error is measured. Later steps start from the best fit so far and replace it only
 * with a better one: a single-colour attempt, rounds of least squares, then one-step nudges.
 * Lookup tables, built on first use and shared by later calls, keep the rounding and the index
 * choice cheap.
 */
#include "gputex/Bc7EndpointFit.h"

#include <algorithm>
#include <cmath>

namespace {

using Bc7EndpointFit::Channels;
using Bc7EndpointFit::Effort;
using Bc7EndpointFit::Fit;
using Bc7EndpointFit::Format;
using Vector = std::array<float, 4>;

struct Subset
{
    std::array<int, 16> pixels; // their numbers in the block
    int count = 0;
};

// Bit n of the mask stands for pixel n, so a mask of 0x0013 gives pixels 0, 1 and 4. Entries
// beyond count are left unset.
Subset subsetOf(quint16 mask)
{
    Subset subset;
    for (int pixel = 0; pixel < 16; ++pixel) {
        if (mask >> pixel & 1)
            subset.pixels[size_t(subset.count++)] = pixel;
    }
    return subset;
}

int valueAt(const BcBlocks::Pixels &pixels, int pixel, int channel)
{
    return pixels[size_t(pixel * 4 + channel)];
}

// For every stored width (4 to 8 bits) and low bit (none, 0 or 1; none at 8 bits), the
// stored value whose widened value is nearest each 8-bit target.
class Quantiser
{
public:
    Quantiser()
    {
        // The 8-bit width has no low bit to add, so it fills just the -1 row; low + 1 turns -1, 0
        // and 1 into rows 0 to 2.
        for (int bits = 4; bits <= 8; ++bits) {
            for (int low = -1; low <= (bits < 8 ? 1 : -1); ++low) {
                for (int target = 0; target < 256; ++target)
                    m_nearest[size_t(bits - 4)][size_t(low + 1)][size_t(target)] = uchar(search(bits, low, target));
            }
        }
    }
    int nearest(int bits, int lowBit, float value) const
    {
        const int target = std::clamp(int(std::lround(value)), 0, 255);
        return m_nearest[size_t(bits - 4)][size_t(lowBit + 1)][size_t(target)];
    }

private:
    static int search(int bits, int lowBit, int target)
    {
        int best = 0;
        for (int stored = 1; stored < (1 << bits); ++stored) {
            if (std::abs(Bc7Modes::widen(stored, bits, lowBit) - target) < std::abs(Bc7Modes::widen(best, bits, lowBit) - target))
                best = stored;
        }
        return best;
    }
    std::array<std::array<std::array<uchar, 256>, 3>, 5> m_nearest;
};

// Built on the first call and kept for the program's life; C++ makes the initialisation of a local
// static thread-safe.
const Quantiser &quantiser()
{
    static const Quantiser table;
    return table;
}

// For 3- and 4-bit indices, the index whose weight is nearest each weight from 0 to 64.
class WeightIndex
{
public:
    // 2-bit palettes need no row: assignIndices compares all four of their entries.
    WeightIndex()
    {
        for (int bits = 3; bits <= 4; ++bits) {
            for (int weight = 0; weight <= 64; ++weight) {
                int best = 0;
                for (int index = 1; index < (1 << bits); ++index) {
                    if (std::abs(Bc7Modes::weight(bits, index) - weight) < std::abs(Bc7Modes::weight(bits, best) - weight))
                        best = index;
                }
                m_nearest[size_t(bits - 3)][size_t(weight)] = best;
            }
        }
    }
    int nearest(int bits, int weight) const { return m_nearest[size_t(bits - 3)][size_t(weight)]; }

private:
    std::array<std::array<int, 65>, 2> m_nearest;
};

int nearestIndex(int bits, int weight)
{
    static const WeightIndex table;
    return table.nearest(bits, weight);
}

// For every stored width, low bit and index width, each interior index and 8-bit target:
// the pair of stored endpoints that this index interpolates nearest the target, so that a
// subset of one colour is met exactly where the widths allow, not only to the nearest step.
class SingleColour
{
public:
    struct Pair
    {
        uchar first;
        uchar second;
        // 0 means the index interpolates this pair to exactly the target.
        uchar error;
    };
    SingleColour()
    {
        for (int bits = 4; bits <= 8; ++bits) {
            for (int low = -1; low <= (bits < 8 ? 1 : -1); ++low) {
                for (int indexBits = 2; indexBits <= 4; ++indexBits) {
                    // The first and last index give an endpoint itself. Those between them blend
                    // two stored values and so can reach colours that neither end can hold.
                    for (int index = 1; index < (1 << indexBits) - 1; ++index)
                        fill(bits, low, indexBits, index);
                }
            }
        }
    }
    const Pair &pair(int bits, int low, int indexBits, int index, int target) const
    {
        return m_pairs[size_t(bits - 4)][size_t(low + 1)][size_t(offset(indexBits) + index)][size_t(target)];
    }

private:
    // Packs the three index widths into one row of 4 + 8 + 16 = 28 entries: 3-bit index 2 lands at
    // 4 + 2 = 6.
    static int offset(int indexBits) { return indexBits == 2 ? 0 : indexBits == 3 ? 4 : 12; }
    void fill(int bits, int low, int indexBits, int index)
    {
        const int weight = Bc7Modes::weight(indexBits, index);
        // 255 marks a target as unreached, so that the first pair to hit it below replaces it and
        // later ones leave it alone.
        for (int target = 0; target < 256; ++target)
            m_pairs[size_t(bits - 4)][size_t(low + 1)][size_t(offset(indexBits) + index)][size_t(target)] = {0, 0, 255};
        const int top = 1 << bits;
        // Walks every pair of stored ends and files it under the value it yields, rather than
        // searching the pairs once for each target. At 8 bits that is 65,536 pairs per index, far
        // too slow to repeat for every block.
        for (int first = 0; first < top; ++first) {
            for (int second = 0; second < top; ++second) {
                const int value = Bc7Modes::interpolate(Bc7Modes::widen(first, bits, low), Bc7Modes::widen(second, bits, low), weight);
                Pair &best = m_pairs[size_t(bits - 4)][size_t(low + 1)][size_t(offset(indexBits) + index)][size_t(value)];
                if (best.error > 0)
                    best = {uchar(first), uchar(second), 0};
            }
        }
        spreadToMisses(bits, low, indexBits, index);
    }
    // Targets no pair reaches exactly take their nearest reached neighbour's pair.
    void spreadToMisses(int bits, int low, int indexBits, int index)
    {
        auto &row = m_pairs[size_t(bits - 4)][size_t(low + 1)][size_t(offset(indexBits) + index)];
        const auto exact = row;
        for (int target = 0; target < 256; ++target) {
            for (int distance = 1; row[size_t(target)].error > 0 && distance < 256; ++distance) {
                for (const int near : {target - distance, target + distance}) {
                    if (near >= 0 && near < 256 && exact[size_t(near)].error == 0 && row[size_t(target)].error > 0)
                        row[size_t(target)] = {exact[size_t(near)].first, exact[size_t(near)].second, uchar(std::min(distance, 254))};
                }
            }
        }
    }
    std::array<std::array<std::array<std::array<Pair, 256>, 28>, 3>, 5> m_pairs;
};

const SingleColour &singleColour()
{
    static const SingleColour table;
    return table;
}

struct Candidate
{
    Vector first;
    Vector second;
};

// The ends of the subset's extent along its principal axis (power iteration on the
// covariance, from the channels' ranges).
Candidate principalEnds(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels)
{
    Vector mean{}, low{255, 255, 255, 255}, high{};
    for (int i = 0; i < subset.count; ++i) {
        for (int c = 0; c < channels.count; ++c) {
            const float v = float(valueAt(pixels, subset.pixels[size_t(i)], channels.first + c));
            mean[size_t(c)] += v / float(subset.count);
            low[size_t(c)] = std::min(low[size_t(c)], v);
            high[size_t(c)] = std::max(high[size_t(c)], v);
        }
    }
    // With one channel the line is the channel itself, so its range is the answer.
    if (channels.count == 1)
        return {low, high};
    float covariance[4][4] = {};
    for (int i = 0; i < subset.count; ++i) {
        Vector d{};
        for (int c = 0; c < channels.count; ++c)
            d[size_t(c)] = float(valueAt(pixels, subset.pixels[size_t(i)], channels.first + c)) - mean[size_t(c)];
        for (int a = 0; a < channels.count; ++a) {
            for (int b = 0; b < channels.count; ++b)
                covariance[a][b] += d[size_t(a)] * d[size_t(b)];
        }
    }
    Vector axis{};
    // Starting from the ranges favours the channels that vary most; the small term keeps the axis
    // from being zero when none do.
    for (int c = 0; c < channels.count; ++c)
        axis[size_t(c)] = high[size_t(c)] - low[size_t(c)] + 1e-3f;
    for (int step = 0; step < 6; ++step) {
        Vector next{};
        for (int a = 0; a < channels.count; ++a) {
            for (int b = 0; b < channels.count; ++b)
                next[size_t(a)] += covariance[a][b] * axis[size_t(b)];
        }
        float length = 0;
        for (const float v : next)
            length += v * v;
        length = std::sqrt(length);
        // One flat colour has zero covariance: stopping here avoids a division by zero, and as
        // every pixel then sits at the mean, both ends land there too.
        if (length < 1e-6f)
            break;
        for (int c = 0; c < channels.count; ++c)
            axis[size_t(c)] = next[size_t(c)] / length;
    }
    float least = 1e30f, most = -1e30f;
    for (int i = 0; i < subset.count; ++i) {
        float t = 0;
        for (int c = 0; c < channels.count; ++c)
            t += (float(valueAt(pixels, subset.pixels[size_t(i)], channels.first + c)) - mean[size_t(c)]) * axis[size_t(c)];
        least = std::min(least, t);
        most = std::max(most, t);
    }
    Candidate ends;
    for (int c = 0; c < channels.count; ++c) {
        // The line can leave the 0 to 255 range where the pixels do not, as one extreme position
        // is applied to every channel at once; clamping brings each channel back.
        ends.first[size_t(c)] = std::clamp(mean[size_t(c)] + least * axis[size_t(c)], 0.0f, 255.0f);
        ends.second[size_t(c)] = std::clamp(mean[size_t(c)] + most * axis[size_t(c)], 0.0f, 255.0f);
    }
    return ends;
}

// The stored endpoint with low bit `lowBit` nearest `ends`, and its quantisation error.
std::array<int, 4> quantise(const Vector &end, Channels channels, const Format &format, int lowBit, float *error)
{
    std::array<int, 4> stored{};
    *error = 0;
    for (int c = 0; c < channels.count; ++c) {
        stored[size_t(c)] = quantiser().nearest(format.bits, lowBit, end[size_t(c)]);
        const float d = float(Bc7Modes::widen(stored[size_t(c)], format.bits, lowBit)) - end[size_t(c)];
        *error += d * d;
    }
    return stored;
}

// Every index for the quantised endpoints, each pixel's nearest, and the squared error.
void assignIndices(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels, const Format &format, Fit *fit)
{
    const int lowBitsUsed = format.lowBits == Bc7Modes::LowBits::None ? -1 : 0;
    int first[4] = {}, second[4] = {};
    for (int c = 0; c < channels.count; ++c) {
        first[c] = Bc7Modes::widen(fit->ends[0][size_t(c)], format.bits, lowBitsUsed < 0 ? -1 : fit->lowBits[0]);
        second[c] = Bc7Modes::widen(fit->ends[1][size_t(c)], format.bits, lowBitsUsed < 0 ? -1 : fit->lowBits[1]);
    }
    const int entries = 1 << format.indexBits;
    // Sixteen entries cover the widest index, 4 bits. Bc7Block::decode widens and interpolates the
    // same way, so the error measured here is the error of the decoded block.
    int palette[16][4];
    for (int k = 0; k < entries; ++k) {
        for (int c = 0; c < channels.count; ++c)
            palette[k][c] = Bc7Modes::interpolate(first[c], second[c], Bc7Modes::weight(format.indexBits, k));
    }
    int direction[4] = {};
    int length = 0;
    for (int c = 0; c < channels.count; ++c) {
        direction[c] = second[c] - first[c];
        length += direction[c] * direction[c];
    }
    // Long palettes: the pixel's position along the endpoints' line names an index, and
    // only it and its neighbours are compared.
    const bool project = entries >= 8 && length > 0;
    fit->error = 0;
    for (int i = 0; i < subset.count; ++i) {
        const int pixel = subset.pixels[size_t(i)];
        int values[4];
        int along = 0;
        for (int c = 0; c < channels.count; ++c) {
            values[c] = valueAt(pixels, pixel, channels.first + c);
            along += (values[c] - first[c]) * direction[c];
        }
        int from = 0, to = entries - 1;
        if (project) {
            // along / length is the pixel's place between the ends, scaled to the weights' 0 to 64
            // and rounded. One channel running from 0 to 100 and a value of 30 give along 3000 and
            // length 10000, so (192000 + 5000) / 10000 = 19. Pixels beyond an end are clamped to
            // it. Equal ends make length zero, and then this branch is not taken.
            const int guess = nearestIndex(format.indexBits, std::clamp((along * 64 + length / 2) / length, 0, 64));
            from = std::max(0, guess - 1);
            to = std::min(entries - 1, guess + 1);
        }
        int least = INT_MAX, chosen = from;
        for (int k = from; k <= to; ++k) {
            int error = 0;
            for (int c = 0; c < channels.count; ++c)
                error += (palette[k][c] - values[c]) * (palette[k][c] - values[c]);
            // Strictly less, so the lowest index wins a tie; with equal ends every pixel gets
            // index 0.
            if (error < least) {
                least = error;
                chosen = k;
            }
        }
        fit->indices[size_t(pixel)] = chosen;
        fit->error += least;
    }
}

struct LowBitChoices
{
    std::array<std::array<int, 2>, 4> pairs;
    int count;
};

// The low bits to try for two endpoints: none; the nearest for each (or the subset's
// shared one); or, thoroughly, every pairing.
LowBitChoices lowBitChoices(const Candidate &ends, Channels channels, const Format &format, Effort effort)
{
    if (format.lowBits == Bc7Modes::LowBits::None)
        return {{{{0, 0}}}, 1};
    if (effort == Effort::Thorough) {
        if (format.lowBits == Bc7Modes::LowBits::PerSubset)
            return {{{{0, 0}, {1, 1}}}, 2};
        return {{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}, 4};
    }
    float error[2][2];
    for (int low = 0; low < 2; ++low) {
        quantise(ends.first, channels, format, low, &error[0][low]);
        quantise(ends.second, channels, format, low, &error[1][low]);
    }
    if (format.lowBits == Bc7Modes::LowBits::PerSubset) {
        // A shared bit is judged by both ends together: errors of 3 and 2 with bit 0 against 1 and
        // 5 with bit 1 make 5 against 6, so 0 is chosen. Ties go to 0 as well.
        const int shared = error[0][1] + error[1][1] < error[0][0] + error[1][0] ? 1 : 0;
        return {{{{shared, shared}}}, 1};
    }
    return {{{{error[0][1] < error[0][0] ? 1 : 0, error[1][1] < error[1][0] ? 1 : 0}}}, 1};
}

// Rounds the ends for each low-bit choice, assigns indices and replaces *best when the pixels'
// error falls. best must arrive holding an error to compare with, since it is not reset here.
void tryEnds(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels, const Format &format, Effort effort,
             const Candidate &ends, Fit *best)
{
    const LowBitChoices choices = lowBitChoices(ends, channels, format, effort);
    for (int choice = 0; choice < choices.count; ++choice) {
        const std::array<int, 2> &lowBits = choices.pairs[size_t(choice)];
        Fit fit;
        const bool used = format.lowBits != Bc7Modes::LowBits::None;
        float ignored = 0;
        fit.lowBits = used ? lowBits : std::array<int, 2>{0, 0};
        fit.ends[0] = quantise(ends.first, channels, format, used ? lowBits[0] : -1, &ignored);
        fit.ends[1] = quantise(ends.second, channels, format, used ? lowBits[1] : -1, &ignored);
        assignIndices(pixels, subset, channels, format, &fit);
        if (fit.error < best->error)
            *best = fit;
    }
}

// The endpoints that best fit the pixels for the fit's indices, by least squares.
bool leastSquares(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels, const Format &format,
                  const Fit &fit, Candidate *ends)
{
    // Each pixel is modelled as v * first + w * second, w being its index weight over 64. The sums
    // are the terms of the normal equations: aa, ab and bb are shared by the channels, ax and bx
    // are per channel.
    float aa = 0, ab = 0, bb = 0;
    Vector ax{}, bx{};
    for (int i = 0; i < subset.count; ++i) {
        const int pixel = subset.pixels[size_t(i)];
        const float w = float(Bc7Modes::weight(format.indexBits, fit.indices[size_t(pixel)])) / 64.0f;
        const float v = 1.0f - w;
        aa += v * v;
        ab += v * w;
        bb += w * w;
        for (int c = 0; c < channels.count; ++c) {
            ax[size_t(c)] += v * float(valueAt(pixels, pixel, channels.first + c));
            bx[size_t(c)] += w * float(valueAt(pixels, pixel, channels.first + c));
        }
    }
    const float determinant = aa * bb - ab * ab;
    // With one index for all pixels the two ends cannot be told apart and the determinant
    // vanishes: four pixels at w = 0.5 give aa = ab = bb = 1, so 1 - 1 = 0. ends is then left
    // untouched.
    if (std::abs(determinant) < 1e-6f)
        return false;
    for (int c = 0; c < channels.count; ++c) {
        ends->first[size_t(c)] = std::clamp((bb * ax[size_t(c)] - ab * bx[size_t(c)]) / determinant, 0.0f, 255.0f);
        ends->second[size_t(c)] = std::clamp((aa * bx[size_t(c)] - ab * ax[size_t(c)]) / determinant, 0.0f, 255.0f);
    }
    return true;
}

// Upper limits: fit stops sooner when a round brings no gain or the error reaches zero.
int roundsOf(Effort effort)
{
    return effort == Effort::Quick ? 0 : effort == Effort::Refined ? 2 : 5;
}

Vector meanOf(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels)
{
    Vector mean{};
    for (int i = 0; i < subset.count; ++i) {
        for (int c = 0; c < channels.count; ++c)
            mean[size_t(c)] += float(valueAt(pixels, subset.pixels[size_t(i)], channels.first + c)) / float(subset.count);
    }
    return mean;
}

// The subset's mean colour met through one interior index: the pair of endpoints each
// channel takes from the table, for the index and low bit that meet it best.
void trySingleColour(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels, const Format &format, Fit *best)
{
    const Vector mean = meanOf(pixels, subset, channels);
    const bool used = format.lowBits != Bc7Modes::LowBits::None;
    int bestLow = -1, bestIndex = 1, least = INT_MAX;
    for (int low = used ? 0 : -1; low <= (used ? 1 : -1); ++low) {
        // Half the interior indices are enough: an index with swapped ends yields what its mirror
        // image does, because the weights are symmetric and both ends share a low bit. For 3-bit
        // indices that leaves 1 to 3.
        for (int index = 1; index < (1 << format.indexBits) / 2; ++index) {
            int error = 0;
            for (int c = 0; c < channels.count; ++c) {
                const int target = std::clamp(int(std::lround(mean[size_t(c)])), 0, 255);
                // Each channel looks up its own pair, but the index and low bit must be common to
                // them all, so the channels' errors are summed before choosing.
                error += singleColour().pair(format.bits, low, format.indexBits, index, target).error;
            }
            if (error < least) {
                least = error;
                bestLow = low;
                bestIndex = index;
            }
        }
    }
    Fit fit;
    // One bit for both ends also suits modes that store one per subset.
    fit.lowBits = used ? std::array<int, 2>{bestLow, bestLow} : std::array<int, 2>{0, 0};
    for (int c = 0; c < channels.count; ++c) {
        const int target = std::clamp(int(std::lround(mean[size_t(c)])), 0, 255);
        const SingleColour::Pair &pair = singleColour().pair(format.bits, bestLow, format.indexBits, bestIndex, target);
        fit.ends[0][size_t(c)] = pair.first;
        fit.ends[1][size_t(c)] = pair.second;
    }
    // Pixels off the mean may be better served by another entry between these ends, so each gets
    // its own index instead of bestIndex.
    assignIndices(pixels, subset, channels, format, &fit);
    if (fit.error < best->error)
        *best = fit;
}

// Moves each stored endpoint channel a step either way while that lowers the error: the
// rounding of the least-squares endpoints is rarely the best for the pixels.
void nudgeEndpoints(const BcBlocks::Pixels &pixels, const Subset &subset, Channels channels, const Format &format, Fit *best)
{
    // Steps are in stored units, not 8-bit ones: at 5 bits top is 31, and one step moves the
    // widened value by about 8.
    const int top = (1 << format.bits) - 1;
    bool improved = true;
    // A gain in one channel can open up one in another, so passes repeat while something improved,
    // three at most.
    for (int pass = 0; pass < 3 && improved && best->error > 0; ++pass) {
        improved = false;
        for (int end = 0; end < 2; ++end) {
            for (int c = 0; c < channels.count; ++c) {
                for (const int step : {-1, 1}) {
                    // Starts from the current best, so gains already made in this pass carry over;
                    // the indices are assigned anew for every step.
                    Fit trial = *best;
                    int &value = trial.ends[size_t(end)][size_t(c)];
                    value += step;
                    if (value < 0 || value > top)
                        continue;
                    assignIndices(pixels, subset, channels, format, &trial);
                    if (trial.error < best->error) {
                        *best = trial;
                        improved = true;
                    }
                }
            }
        }
    }
}

// Whether a subset is near enough one colour for the single-colour pairs to be worth a
// try when fitting quickly: within about 2 of it in every channel on average.
bool nearlyFlat(const Subset &subset, Channels channels, const Fit &fit)
{
    // The error sums squares over pixels and channels, and 4 is 2 squared: 16 pixels of 3 channels
    // pass up to 192.
    return fit.error <= subset.count * channels.count * 4;
}

} // namespace

// Chooses one pair of endpoints for the pixels in mask. An error of zero skips the remaining work,
// as nothing can beat it. The indices filled in are those of the masked pixels, at their positions
// in the block.
Fit Bc7EndpointFit::fit(const BcBlocks::Pixels &pixels, quint16 mask, Channels channels, Format format, Effort effort)
{
    const Subset subset = subsetOf(mask);
    Fit best;
    tryEnds(pixels, subset, channels, format, effort, principalEnds(pixels, subset, channels), &best);
    if (best.error > 0 && (effort != Effort::Quick || nearlyFlat(subset, channels, best)))
        trySingleColour(pixels, subset, channels, format, &best);
    // New ends change which index suits each pixel, and new indices change which ends suit the
    // pixels, so each round solves for the ends and then assigns the indices again.
    for (int round = 0; round < roundsOf(effort) && best.error > 0; ++round) {
        Candidate refined;
        if (!leastSquares(pixels, subset, channels, format, best, &refined))
            break;
        const int before = best.error;
        tryEnds(pixels, subset, channels, format, effort, refined, &best);
        // Without a gain best is unchanged, and another round would solve the same equations
        // again.
        if (best.error >= before)
            break;
    }
    // Comes last, because it searches just one step at a time around the point where the other
    // stages settled.
    if (effort == Effort::Thorough)
        nudgeEndpoints(pixels, subset, channels, format, &best);
    return best;
}
