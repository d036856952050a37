#pragma once

#include "gputex/Bc7Modes.h"
#include "gputex/BcBlocks.h"

#include <array>
#include <climits>

// Two quantised endpoints and an index for every pixel of one subset of a BC7 block, over
// some of its channels: the endpoints start at the ends of the pixels' principal axis and
// are refined by least squares on the indices they give.
namespace Bc7EndpointFit {

struct Channels
{
    int first; // 0: red
    int count; // 1, 3 or 4
};

struct Format
{
    int bits; // stored bits per channel, without the low bit
    Bc7Modes::LowBits lowBits;
    int indexBits;
};

enum class Effort {
    Quick, // one pass from the principal axis
    Refined, // a few least-squares rounds
    Thorough // more rounds, every pairing of the low bits, and each endpoint nudged a step
};

struct Fit
{
    std::array<std::array<int, 4>, 2> ends = {}; // stored values, by endpoint and channel
    std::array<int, 2> lowBits = {};
    std::array<int, 16> indices = {}; // of the subset's pixels; the others are 0
    int error = INT_MAX; // squared error over the subset's pixels and the channels
};

// `pixels` are 16 RGBA pixels; `subset` has bit i set for each pixel i that takes part.
Fit fit(const BcBlocks::Pixels &pixels, quint16 subset, Channels channels, Format format, Effort effort);

} // namespace Bc7EndpointFit
