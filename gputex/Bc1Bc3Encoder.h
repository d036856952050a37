#pragma once

#include "gputex/BcBlocks.h"
#include "gputex/GpuTextureOptions.h"

// BC1 and BC3 blocks. The colour half is libsquish's (range fit when fast, cluster fit by
// default, iterative cluster fit at best; uniform channel weights, since packed channels are
// data, and no weighting by alpha). BC3's alpha half is our single-channel block.
class Bc1Bc3Encoder
{
public:
    Bc1Bc3Encoder() = delete;

    // BC1 never takes its transparent mode: the pixels are given to libsquish opaque.
    static void encodeBc1(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block);
    static void encodeBc3(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block);
};
