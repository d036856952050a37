/*
 * Encodes 16 single-channel values as 8 bytes, two endpoints and 3-bit indices, by trying endpoint
 * pairs and keeping the one with the least squared error. The order of the endpoints carries
 * meaning: the first above the second gives eight interpolated values, otherwise six values plus 0
 * and 255. The searches share one running best candidate, so a later one replaces an earlier
 * result only when it is better.
 */
#include "gputex/BcSingleChannelEncoder.h"

#include <algorithm>
#include <climits>

namespace {

struct Candidate {
    int endpoint0 = 0;
    int endpoint1 = 0;
    qint64 error = LLONG_MAX;
    std::array<int, 16> indices = {};
};

void evaluate(const std::array<uchar, 16> &values, int endpoint0, int endpoint1, Candidate *best)
{
    const std::array<int, 8> palette = BcSingleChannelEncoder::palette(endpoint0, endpoint1);
    Candidate trial{endpoint0, endpoint1, 0, {}};
    for (int pixel = 0; pixel < 16; ++pixel) {
        int chosen = 0;
        int least = INT_MAX;
        for (int index = 0; index < 8; ++index) {
            const int difference = palette[size_t(index)] - values[size_t(pixel)];
            if (difference * difference < least) {
                least = difference * difference;
                chosen = index;
            }
        }
        trial.indices[size_t(pixel)] = chosen;
        trial.error += least;
        // Stopping at an equal error too keeps the pair found first, and spares the remaining
        // pixels of a pair that cannot win.
        if (trial.error >= best->error)
            return;
    }
    *best = trial;
}

// Every pair within `radius` of (high, low): eight-value pairs have endpoint 0 above endpoint
// 1, six-value pairs the other way round.
void searchAround(const std::array<uchar, 16> &values, int high, int low, int radius, Candidate *best)
{
    for (int a = std::max(0, high - radius); a <= std::min(255, high + radius); ++a) {
        for (int b = std::max(0, low - radius); b <= std::min(255, low + radius); ++b) {
            // Close values let the two ranges overlap, and a pair with a <= b would select the
            // six-value palette.
            if (a > b)
                evaluate(values, a, b, best);
        }
    }
}

void searchSixValues(const std::array<uchar, 16> &values, int radius, Candidate *best)
{
    int low = 255;
    int high = 0;
    for (uchar value : values) {
        // The palette supplies 0 and 255 itself, so the endpoints need only span the rest: values
        // 0, 100, 110 and 255 give 100 and 110, with steps of 2 between them.
        if (value != 0 && value != 255) {
            low = std::min(low, int(value));
            high = std::max(high, int(value));
        }
    }
    // Only 0 and 255 occur, and the palette holds both whatever the endpoints are.
    if (low > high)
        low = high = values[0];
    for (int a = std::max(0, low - radius); a <= std::min(255, low + radius); ++a) {
        for (int b = std::max(a, high - radius); b <= std::min(255, high + radius); ++b)
            evaluate(values, a, b, best);
    }
}

void pack(const Candidate &chosen, uchar *block)
{
    block[0] = uchar(chosen.endpoint0);
    block[1] = uchar(chosen.endpoint1);
    quint64 bits = 0;
    for (int pixel = 0; pixel < 16; ++pixel)
        bits |= quint64(chosen.indices[size_t(pixel)]) << (3 * pixel);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uchar(bits >> (8 * i));
}

} // namespace

std::array<int, 8> BcSingleChannelEncoder::palette(int endpoint0, int endpoint1)
{
    std::array<int, 8> values = {endpoint0, endpoint1};
    if (endpoint0 > endpoint1) {
        // The rounding matches the decoder's, so the errors weighed here are those of the decoded
        // values.
        for (int i = 1; i < 7; ++i)
            values[size_t(i + 1)] = ((7 - i) * endpoint0 + i * endpoint1 + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            values[size_t(i + 1)] = ((5 - i) * endpoint0 + i * endpoint1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    return values;
}

void BcSingleChannelEncoder::encodeBlock(const std::array<uchar, 16> &values, GpuTextureOptions::Quality quality,
                                         uchar *block)
{
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    Candidate best;
    if (*lowest == *highest) {
        // Flat: both endpoints on the value, every index 0.
        best = {int(*highest), int(*lowest), 0, {}};
        pack(best, block);
        return;
    }
    if (quality == GpuTextureOptions::Quality::Fast) {
        // The values differ here, so the highest is above the lowest and this is an eight-value
        // pair.
        evaluate(values, *highest, *lowest, &best);
        pack(best, block);
        return;
    }
    // Each search tries up to 7 * 7 = 49 pairs with a radius of 3, and up to 17 * 17 = 289 with 8.
    const int radius = quality == GpuTextureOptions::Quality::Best ? 8 : 3;
    searchAround(values, *highest, *lowest, radius, &best);
    searchSixValues(values, radius, &best);
    pack(best, block);
}
