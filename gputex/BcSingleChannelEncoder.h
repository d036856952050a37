#pragma once

#include "gputex/GpuTextureOptions.h"

#include <QtGlobal>

#include <array>

// One BC4 block (also each half of BC5 and BC3's alpha): two 8-bit endpoints and a 3-bit
// index a pixel. The endpoints are searched per block: fast takes the block's extremes,
// default and best try endpoints around them in both palette modes (eight interpolated
// values, or six with exact 0 and 255) and keep the pair with the least squared error.
class BcSingleChannelEncoder
{
public:
    BcSingleChannelEncoder() = delete;

    static void encodeBlock(const std::array<uchar, 16> &values, GpuTextureOptions::Quality quality, uchar *block);
    // The block's eight palette values, as the format defines them (rounded).
    static std::array<int, 8> palette(int endpoint0, int endpoint1);
};
