#pragma once

#include "core/ChannelState.h"
#include "gputex/GpuTextureOptions.h"
#include "imageio/ExrReader.h"
#include "imageio/PngWriter.h"
#include "imageio/SourceDescription.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <array>

// Where a slot's content comes from: one component of an image file, one value, or one
// component of an image already in memory (what the window has decoded). The window's slots
// (ChannelState) hold the same content decoded; of() and fillSlot() are the one way between
// the two.
struct SlotSource
{
    QString file;
    TextureChannel component = TextureChannel::Red;
    FloatRange range; // for a floating-point file: the values mapped onto 0 and 65535
    int constant = -1; // 0 to 255: a flat plane of this value, and no file
    QImage image; // not null: read the component from this image; `file` only names it
    SourceDescription description; // the file's header, once read (PackRequest::describeSources())

    bool isConstant() const { return constant >= 0; }
    // A constant of one of 256 levels, which 16 bits hold exactly as value * 257.
    void setConstant(int value)
    {
        constant = value;
        m_fraction16 = -1;
    }
    // A constant given as a share of the full scale (0.0 to 1.0): the nearest of 256 levels at
    // 8 bits, the nearest of 65536 at 16.
    void setFraction(double share)
    {
        constant = qRound(share * 255.0);
        m_fraction16 = qRound(share * 65535.0);
    }
    // The constant in a 16-bit texture, 0 to 65535; -1 for none.
    int constant16() const { return !isConstant() ? -1 : m_fraction16 >= 0 ? m_fraction16 : constant * 257; }
    bool isInMemory() const { return !image.isNull(); }
    bool isEmpty() const { return file.isEmpty() && !isConstant() && !isInMemory(); }
    // Whether the packer must decode a file for this slot.
    bool needsDecoding() const { return !file.isEmpty() && !isInMemory(); }
    // The file's description: the one the slot carries, else read now.
    SourceDescription described() const;

    // What a window slot holds: its image in memory and the component read, or nothing.
    static SlotSource of(const ChannelState &slot);
    // Sets the slot's content to this source, `decoded` being the file's image where the
    // source needs decoding and a constant a one-pixel image of its level at `depth`. The
    // slot's inversion and its view (isolation, visibility) stay as they are.
    void fillSlot(ChannelState *slot, const QImage &decoded, int depth) const;

private:
    int m_fraction16 = -1; // set by setFraction() alone, so that no other path leaves it stale
};

// The pack document: what is to be packed, whoever asks (the command line, a manifest row,
// a folder's set, the window). Slots, like everything indexed by channel here, are in
// R, G, B, A order. Packer turns it into a texture and a file.
struct PackRequest
{
    std::array<SlotSource, 4> sources; // an empty source leaves the slot to its empty fill
    std::array<bool, 4> inverted = {};
    bool useAlpha = false;
    QSize size; // invalid: the largest source's width and height
    QString output;
    int depth = 8; // bits per channel of the output: 8 or 16
    PngWriter::Compression compression = PngWriter::Compression::Default;
    GpuTextureOptions gpu; // a .dds or .ktx2 output's encoding, mipmaps and container
    QString preset; // the preset that laid the slots out; empty: the slots were given one by one

    // Reads the header of each file to be decoded, once however many slots read it, into the
    // slots' descriptions; those read already stay as they are.
    void describeSources();
};
