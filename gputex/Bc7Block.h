#pragma once

#include <QtGlobal>

#include <array>

// One BC7 block with its fields apart, as stored: endpoints without their low bits, the
// low bits, and the primary and secondary indices. Reading, writing and decoding follow
// the mode's layout, so the decoder and the encoder share a single description of it.
struct Bc7Block
{
    using Texels = std::array<std::array<int, 4>, 16>; // R, G, B, A of every pixel, row by row

    int mode = 6;
    int partition = 0;
    int rotation = 0; // 0: none, 1 to 3: alpha swapped with red, green or blue
    int indexSelection = 0; // mode 4: 1 gives colour the secondary (3-bit) indices
    std::array<std::array<std::array<int, 4>, 2>, 3> ends = {}; // subset, endpoint, channel
    std::array<std::array<int, 2>, 3> lowBits = {}; // subset, endpoint
    std::array<int, 16> indices = {};
    std::array<int, 16> secondary = {};

    // False for the reserved mode (a first byte of zero).
    static bool read(const uchar *data, Bc7Block *block);
    // Writes the 16 bytes; each anchor pixel's index must have its top bit clear.
    void write(uchar *data) const;
    // Swaps endpoints and mirrors indices where an anchor pixel's index has its top bit set.
    void clearAnchorTopBits();
    // An endpoint channel as an 8-bit value (255 for a mode without alpha).
    int endpoint(int subset, int end, int channel) const;
    Texels decode() const;
};
