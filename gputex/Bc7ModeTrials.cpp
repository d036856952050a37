/*
 * Fits a block's pixels to one BC7 mode at a time and gathers the result as block fields with a
 * squared error. The mode table gives the bit widths, the endpoint fit does the numeric work, and
 * the helpers copy its endpoints, low bits and indices into place. The error counts all four
 * channels, so trials of opaque modes and of modes with alpha compare directly.
 */
#include "gputex/Bc7ModeTrials.h"

#include "gputex/Bc7Modes.h"
#include "gputex/Bc7PartitionRanking.h"

#include <utility>

namespace {

using Bc7EndpointFit::Channels;
using Bc7EndpointFit::Effort;
using Bc7EndpointFit::Fit;
using Bc7EndpointFit::Format;

// Copies a subset's fitted endpoints, over `channels`, into the block.
void placeEnds(const Fit &fit, Channels channels, int subset, Bc7Block *block)
{
    for (int end = 0; end < 2; ++end) {
        // A fit numbers its channels from 0 but the block numbers them from red, so the alpha
        // fit's channel 0 lands in channel 3.
        for (int c = 0; c < channels.count; ++c)
            block->ends[size_t(subset)][size_t(end)][size_t(channels.first + c)] = fit.ends[size_t(end)][size_t(c)];
        block->lowBits[size_t(subset)][size_t(end)] = fit.lowBits[size_t(end)];
    }
}

void placeIndices(const Fit &fit, quint16 mask, std::array<int, 16> *indices)
{
    for (int pixel = 0; pixel < 16; ++pixel) {
        // A fit leaves 0 for pixels outside its subset, so copying those too would wipe the
        // indices an earlier subset placed.
        if (mask >> pixel & 1)
            (*indices)[size_t(pixel)] = fit.indices[size_t(pixel)];
    }
}

BcBlocks::Pixels rotated(const BcBlocks::Pixels &pixels, int rotation)
{
    BcBlocks::Pixels swapped = pixels;
    // Rotation 0 keeps the channels; 1, 2 and 3 swap alpha with red, green and blue, so rotation 2
    // swaps bytes 1 and 3 of each pixel.
    if (rotation > 0) {
        for (int pixel = 0; pixel < 16; ++pixel)
            std::swap(swapped[size_t(pixel * 4 + 3)], swapped[size_t(pixel * 4 + rotation - 1)]);
    }
    return swapped;
}

} // namespace

Bc7ModeTrials::Trial Bc7ModeTrials::singleSubset(const BcBlocks::Pixels &pixels, Effort effort)
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(6);
    const Channels channels{0, 4};
    const Fit fit = Bc7EndpointFit::fit(pixels, 0xffff, channels, Format{mode.colourBits, mode.lowBits, mode.indexBits}, effort);
    Trial trial;
    trial.block.mode = 6;
    placeEnds(fit, channels, 0, &trial.block);
    trial.block.indices = fit.indices;
    trial.error = fit.error;
    return trial;
}

Bc7ModeTrials::Trial Bc7ModeTrials::separateAlpha(const BcBlocks::Pixels &pixels, int modeNumber, int rotation,
                                                  int indexSelection, Effort effort)
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(modeNumber);
    // The block's first index set has the mode's main width whichever half uses it. With the
    // selection set, alpha takes that set and colour the secondary one, and the index arrays below
    // must be placed to match.
    const int colourIndexBits = indexSelection ? mode.secondaryIndexBits : mode.indexBits;
    const int alphaIndexBits = indexSelection ? mode.indexBits : mode.secondaryIndexBits;
    const BcBlocks::Pixels swapped = rotated(pixels, rotation);
    const Channels colourChannels{0, 3};
    const Channels alphaChannels{3, 1};
    const Fit colour = Bc7EndpointFit::fit(swapped, 0xffff, colourChannels, Format{mode.colourBits, mode.lowBits, colourIndexBits}, effort);
    const Fit alpha = Bc7EndpointFit::fit(swapped, 0xffff, alphaChannels, Format{mode.alphaBits, mode.lowBits, alphaIndexBits}, effort);
    Trial trial;
    trial.block.mode = modeNumber;
    trial.block.rotation = rotation;
    trial.block.indexSelection = indexSelection;
    placeEnds(colour, colourChannels, 0, &trial.block);
    placeEnds(alpha, alphaChannels, 0, &trial.block);
    trial.block.indices = indexSelection ? alpha.indices : colour.indices;
    trial.block.secondary = indexSelection ? colour.indices : alpha.indices;
    // Swapping channels only reorders the squares, so this is also the error over the unrotated
    // pixels.
    trial.error = qint64(colour.error) + alpha.error;
    return trial;
}

Bc7ModeTrials::Trial Bc7ModeTrials::partitioned(const BcBlocks::Pixels &pixels, int modeNumber, int partition, Effort effort)
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(modeNumber);
    const Channels channels{0, mode.alphaBits > 0 ? 4 : 3};
    Trial trial;
    trial.block.mode = modeNumber;
    trial.block.partition = partition;
    // A trial's error starts at LLONG_MAX, so it must be set before the subsets add to it. The
    // alpha loss belongs to the whole block and is counted once.
    trial.error = mode.alphaBits > 0 ? 0 : opaqueAlphaError(pixels);
    for (int subset = 0; subset < mode.subsets; ++subset) {
        const quint16 mask = Bc7PartitionRanking::subsetMask(mode.subsets, partition, subset);
        const Fit fit = Bc7EndpointFit::fit(pixels, mask, channels, Format{mode.colourBits, mode.lowBits, mode.indexBits}, effort);
        placeEnds(fit, channels, subset, &trial.block);
        placeIndices(fit, mask, &trial.block.indices);
        trial.error += fit.error;
    }
    return trial;
}

qint64 Bc7ModeTrials::opaqueAlphaError(const BcBlocks::Pixels &pixels)
{
    qint64 error = 0;
    for (int pixel = 0; pixel < 16; ++pixel) {
        // Alpha 250 in all 16 pixels costs 16 * 25 = 400.
        const int difference = 255 - pixels[size_t(pixel * 4 + 3)];
        error += difference * difference;
    }
    return error;
}
