#pragma once

#include "gputex/BcBlocks.h"

#include <array>

// Which of BC7's partitions suit a block: each is scored by how far its subsets' pixels
// lie from a straight line each (the error a fit with free endpoints and continuous
// indices would leave), so that only the most promising are fitted in full.
namespace Bc7PartitionRanking {

struct Ranking
{
    std::array<int, 64> partitions;
    int count = 0;
};

// Bit i set for each pixel i of `subset` in `partition`.
quint16 subsetMask(int subsets, int partition, int subset);
// The `wanted` best of the first `available` partitions of `subsets` subsets, over the
// first `channels` channels (3: RGB, 4: RGBA), best first.
Ranking rank(const BcBlocks::Pixels &pixels, int subsets, int available, int channels, int wanted);

} // namespace Bc7PartitionRanking
