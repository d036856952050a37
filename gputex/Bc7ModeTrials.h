#pragma once

#include "gputex/Bc7Block.h"
#include "gputex/Bc7EndpointFit.h"
#include "gputex/BcBlocks.h"

#include <climits>

// A block encoded in one BC7 mode with one choice of its partition, rotation or index
// selection, and its squared error over the four channels.
namespace Bc7ModeTrials {

struct Trial
{
    Bc7Block block;
    qint64 error = LLONG_MAX;
};

// Mode 6: one subset over RGBA.
Trial singleSubset(const BcBlocks::Pixels &pixels, Bc7EndpointFit::Effort effort);
// Modes 4 and 5: colour and alpha apart, after `rotation` swapped a colour channel with
// alpha; mode 4's `indexSelection` gives colour the 3-bit indices.
Trial separateAlpha(const BcBlocks::Pixels &pixels, int mode, int rotation, int indexSelection, Bc7EndpointFit::Effort effort);
// Modes 0 to 3 (opaque) and 7: two or three subsets as `partition` divides the block.
Trial partitioned(const BcBlocks::Pixels &pixels, int mode, int partition, Bc7EndpointFit::Effort effort);
// What a mode without alpha loses: every pixel's alpha decodes as 255.
qint64 opaqueAlphaError(const BcBlocks::Pixels &pixels);

} // namespace Bc7ModeTrials
