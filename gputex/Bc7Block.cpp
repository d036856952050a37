/*
 * Reads, writes, normalises and decodes a 16-byte BC7 block. Reading and writing give the same
 * walk over the fields a different callback, one taking bits and one putting them, so the layout
 * exists in one place. An encoder fills the fields, calls clearAnchorTopBits and then write,
 * because an anchor pixel's index is stored without its top bit. Decoding works from the fields
 * alone: it widens the endpoints, interpolates with each pixel's index weights and undoes the
 * channel rotation last.
 */
#include "gputex/Bc7Block.h"

#include "gputex/Bc7Modes.h"

#include <algorithm>
#include <utility>

namespace {

// Takes fields lowest bit first, from the lowest bit of byte 0 upwards. Nothing checks for the end
// of the data: a BC7 mode's fields add up to 128 bits, as in mode 6, 7 + 56 + 2 + 63.
class BitReader
{
public:
    explicit BitReader(const uchar *data) : m_data(data) {}
    int take(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++m_position)
            value |= ((m_data[m_position / 8] >> (m_position % 8)) & 1) << i;
        return value;
    }

private:
    const uchar *m_data;
    int m_position = 0;
};

class BitWriter
{
public:
    // put only sets bits, so the block has to start as zeros.
    explicit BitWriter(uchar *data) : m_data(data) { std::fill_n(m_data, 16, uchar(0)); }
    void put(int value, int count)
    {
        for (int i = 0; i < count; ++i, ++m_position) {
            if (value >> i & 1)
                m_data[m_position / 8] |= uchar(1 << (m_position % 8));
        }
    }

private:
    uchar *m_data;
    int m_position = 0;
};

// The mode is the number of zero bits below the first set one: a first byte of 0x50 has bits 4 and
// 6 set and gives mode 4. A zero byte gives kModeCount.
int modeOf(const uchar *data)
{
    for (int mode = 0; mode < Bc7Modes::kModeCount; ++mode) {
        if (data[0] & (1 << mode))
            return mode;
    }
    return Bc7Modes::kModeCount;
}

int channelBits(const Bc7Modes::Mode &mode, int channel)
{
    return channel == 3 ? mode.alphaBits : mode.colourBits;
}

// An anchor's top bit is known to be zero, so its index takes one bit less: 3 instead of 4 for a
// 4-bit index.
int indexWidth(const Bc7Modes::Mode &mode, int partition, int pixel, int bits)
{
    return Bc7Modes::isAnchor(mode.subsets, partition, pixel) ? bits - 1 : bits;
}

// Visits every stored field in the layout's order, so that reading and writing agree.
template<typename Field>
void visitFields(const Bc7Modes::Mode &mode, Bc7Block &block, Field &&field)
{
    // The partition has to come before the indices: it decides which pixels are anchors, and so
    // how wide each index is while reading.
    field(block.partition, mode.partitionBits);
    field(block.rotation, mode.rotationBits);
    field(block.indexSelection, mode.indexSelectionBits);
    for (int channel = 0; channel < 4; ++channel) {
        for (int subset = 0; subset < mode.subsets; ++subset) {
            for (int end = 0; end < 2; ++end)
                field(block.ends[size_t(subset)][size_t(end)][size_t(channel)], channelBits(mode, channel));
        }
    }
    for (int subset = 0; subset < mode.subsets; ++subset) {
        if (mode.lowBits == Bc7Modes::LowBits::PerEndpoint) {
            field(block.lowBits[size_t(subset)][0], 1);
            field(block.lowBits[size_t(subset)][1], 1);
        } else if (mode.lowBits == Bc7Modes::LowBits::PerSubset) {
            field(block.lowBits[size_t(subset)][0], 1);
        }
    }
    for (int pixel = 0; pixel < 16; ++pixel)
        field(block.indices[size_t(pixel)], indexWidth(mode, block.partition, pixel, mode.indexBits));
    for (int pixel = 0; mode.secondaryIndexBits > 0 && pixel < 16; ++pixel)
        field(block.secondary[size_t(pixel)], indexWidth(mode, block.partition, pixel, mode.secondaryIndexBits));
}

// Which index set drives colour and which alpha.
bool colourUsesSecondary(const Bc7Block &block)
{
    return Bc7Modes::mode(block.mode).secondaryIndexBits > 0 && block.indexSelection == 1;
}

bool alphaUsesSecondary(const Bc7Block &block)
{
    return Bc7Modes::mode(block.mode).secondaryIndexBits > 0 && block.indexSelection == 0;
}

void swapEnds(Bc7Block *block, int subset, int firstChannel, int endChannel)
{
    for (int channel = firstChannel; channel < endChannel; ++channel)
        std::swap(block->ends[size_t(subset)][0][size_t(channel)], block->ends[size_t(subset)][1][size_t(channel)]);
}

} // namespace

bool Bc7Block::read(const uchar *data, Bc7Block *block)
{
    *block = Bc7Block();
    block->mode = modeOf(data);
    if (block->mode == Bc7Modes::kModeCount)
        return false;
    const Bc7Modes::Mode &mode = Bc7Modes::mode(block->mode);
    BitReader bits(data);
    bits.take(block->mode + 1);
    visitFields(mode, *block, [&bits](int &value, int count) { value = bits.take(count); });
    if (mode.lowBits == Bc7Modes::LowBits::PerSubset) {
        // One stored bit serves both ends, and endpoint() looks it up per end.
        for (auto &low : block->lowBits)
            low[1] = low[0];
    }
    return true;
}

void Bc7Block::write(uchar *data) const
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(this->mode);
    BitWriter bits(data);
    bits.put(1 << this->mode, this->mode + 1);
    // The walk takes the fields by mutable reference, so a const block is written from a copy.
    Bc7Block copy = *this;
    visitFields(mode, copy, [&bits](int &value, int count) { bits.put(value, count); });
}

void Bc7Block::clearAnchorTopBits()
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(this->mode);
    // Colour and alpha have their own indices here, so each set is mirrored together with just the
    // channels it drives. These modes have one subset, whose anchor is pixel 0, and no low bits to
    // swap.
    if (mode.secondaryIndexBits > 0) {
        const bool colourSecondary = colourUsesSecondary(*this);
        if (indices[0] >> (mode.indexBits - 1)) {
            for (int &index : indices)
                index = (1 << mode.indexBits) - 1 - index;
            swapEnds(this, 0, colourSecondary ? 3 : 0, colourSecondary ? 4 : 3);
        }
        if (secondary[0] >> (mode.secondaryIndexBits - 1)) {
            for (int &index : secondary)
                index = (1 << mode.secondaryIndexBits) - 1 - index;
            swapEnds(this, 0, colourSecondary ? 0 : 3, colourSecondary ? 3 : 4);
        }
        return;
    }
    for (int subset = 0; subset < mode.subsets; ++subset) {
        const int anchor = Bc7Modes::anchorOf(mode.subsets, partition, subset);
        if (!(indices[size_t(anchor)] >> (mode.indexBits - 1)))
            continue;
        // Swapping the ends and mirroring every index of the subset leaves the decoded colours as
        // they were, since BC7's weights are symmetric: a 3-bit anchor index of 6 becomes 1, and
        // its top bit is clear.
        for (int pixel = 0; pixel < 16; ++pixel) {
            if (Bc7Modes::subsetOf(mode.subsets, partition, pixel) == subset)
                indices[size_t(pixel)] = (1 << mode.indexBits) - 1 - indices[size_t(pixel)];
        }
        swapEnds(this, subset, 0, 4);
        std::swap(lowBits[size_t(subset)][0], lowBits[size_t(subset)][1]);
    }
}

int Bc7Block::endpoint(int subset, int end, int channel) const
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(this->mode);
    const int stored = channelBits(mode, channel);
    if (stored == 0)
        return 255;
    // -1 tells widen that the mode has no low bit.
    const int lowBit = mode.lowBits == Bc7Modes::LowBits::None ? -1 : lowBits[size_t(subset)][size_t(end)];
    return Bc7Modes::widen(ends[size_t(subset)][size_t(end)][size_t(channel)], stored, lowBit);
}

Bc7Block::Texels Bc7Block::decode() const
{
    const Bc7Modes::Mode &mode = Bc7Modes::mode(this->mode);
    const bool colourSecondary = colourUsesSecondary(*this);
    const bool alphaSecondary = alphaUsesSecondary(*this);
    Texels texels;
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int subset = Bc7Modes::subsetOf(mode.subsets, partition, pixel);
        const int primary = Bc7Modes::weight(mode.indexBits, indices[size_t(pixel)]);
        const int other = mode.secondaryIndexBits > 0 ? Bc7Modes::weight(mode.secondaryIndexBits, secondary[size_t(pixel)]) : primary;
        auto &texel = texels[size_t(pixel)];
        for (int channel = 0; channel < 4; ++channel) {
            const bool useSecondary = channel == 3 ? alphaSecondary : colourSecondary;
            texel[size_t(channel)] = Bc7Modes::interpolate(endpoint(subset, 0, channel), endpoint(subset, 1, channel), useSecondary ? other : primary);
        }
        // Undone after interpolation, because the indices belong to the stored channels: with
        // rotation 2 the value stored as alpha is really green.
        if (rotation > 0)
            std::swap(texel[3], texel[size_t(rotation - 1)]);
    }
    return texels;
}
