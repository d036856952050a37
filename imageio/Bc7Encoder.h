#pragma once

#include "imageio/BcBlocks.h"
#include "imageio/GpuTextureOptions.h"

// BC7 blocks in mode 6: one subset of RGBA endpoints (7 bits and a shared low bit each) and a
// 4-bit index a pixel, the mode that keeps four independent channels without splitting the
// block. Fast takes each channel's extremes; default fits the endpoints along the block's
// principal axis and refines them by least squares; best refines longer and tries every
// pairing of the endpoints' low bits.
class Bc7Encoder
{
public:
    Bc7Encoder() = delete;

    static void encodeBlock(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block);
    // The 4-bit index weights, out of 64.
    static const int kWeights[16];
};
