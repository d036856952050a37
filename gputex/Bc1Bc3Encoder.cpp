/*
 * Compresses one 4x4 RGBA block through libsquish, handing it a copy whose alpha is 255
 * throughout, so the source alpha reaches the output only through the separate single-channel pass
 * that BC3 adds.
 */
#include "gputex/Bc1Bc3Encoder.h"

#include "gputex/BcSingleChannelEncoder.h"

#include <squish.h>

namespace {

int fitFlag(GpuTextureOptions::Quality quality)
{
    switch (quality) {
    case GpuTextureOptions::Quality::Fast:
        return squish::kColourRangeFit;
    case GpuTextureOptions::Quality::Best:
        return squish::kColourIterativeClusterFit;
    case GpuTextureOptions::Quality::Default:
        break;
    }
    return squish::kColourClusterFit;
}

// Taken by value, so the caller's alpha survives for encodeBc3 to read afterwards.
BcBlocks::Pixels opaque(BcBlocks::Pixels pixels)
{
    for (int pixel = 0; pixel < 16; ++pixel)
        pixels[size_t(pixel * 4 + 3)] = 255;
    return pixels;
}

} // namespace

void Bc1Bc3Encoder::encodeBc1(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block)
{
    squish::Compress(opaque(pixels).data(), block, squish::kDxt1 | fitFlag(quality));
}

void Bc1Bc3Encoder::encodeBc3(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block)
{
    // libsquish writes the whole BC3 block; its alpha half is then replaced with ours.
    squish::Compress(opaque(pixels).data(), block, squish::kDxt5 | fitFlag(quality));
    std::array<uchar, 16> alpha;
    for (int pixel = 0; pixel < 16; ++pixel)
        alpha[size_t(pixel)] = pixels[size_t(pixel * 4 + 3)];
    // A BC3 block keeps its alpha half first, so this writes at the block's start, after Compress,
    // which would otherwise overwrite it.
    BcSingleChannelEncoder::encodeBlock(alpha, quality, block);
}
