#pragma once

#include "gputex/BcBlocks.h"
#include "gputex/GpuTextureOptions.h"

// BC7 blocks in whichever mode fits each best: mode 6 (one RGBA subset, 4-bit indices),
// modes 4 and 5 (colour and one channel apart, as four uncorrelated channels want), mode 7
// (two RGBA subsets) and, for opaque blocks, modes 1 and 3 (two RGB subsets) and 0 and 2
// (three). Every candidate is fitted quickly, and the few best again with more care. Fast
// tries mode 5 unrotated, and the likeliest partition where it leaves an edge; default
// tries mode 5 in every rotation and a few partitions where it leaves an edge, and refines
// its best thoroughly; best tries modes 4, 5 and 6 in every rotation and many
// partitions for every block, and refines its four best thoroughly.
class Bc7Encoder
{
public:
    Bc7Encoder() = delete;

    static void encodeBlock(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block);
};
