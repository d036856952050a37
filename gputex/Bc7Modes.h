#pragma once

// The fixed facts of BC7's eight block modes: how each lays out its bits, the partitions
// of the block's pixels into subsets, the anchor pixels whose index drops its top bit, and
// the interpolation weights of 2-, 3- and 4-bit indices.
namespace Bc7Modes {

enum class LowBits { None, PerEndpoint, PerSubset };

struct Mode
{
    int subsets;
    int partitionBits;
    int rotationBits;
    int indexSelectionBits;
    int colourBits; // per channel, without the low bit
    int alphaBits; // 0: alpha is opaque
    LowBits lowBits;
    int indexBits;
    int secondaryIndexBits; // 0: one set of indices for all channels
};

constexpr int kModeCount = 8;

const Mode &mode(int number);
// The subset (0 to subsets - 1) of `pixel` (0 to 15, row by row) in `partition`.
int subsetOf(int subsets, int partition, int pixel);
int anchorOf(int subsets, int partition, int subset);
bool isAnchor(int subsets, int partition, int pixel);
// The weight of the second endpoint, out of 64.
int weight(int indexBits, int index);
int interpolate(int first, int second, int weight);
// An endpoint channel as an 8-bit value: `bits` stored bits and the low bit (-1: none),
// their top bits repeated below them.
int widen(int stored, int bits, int lowBit);

} // namespace Bc7Modes
