#pragma once

#include "imageio/ExrReader.h"
#include "imageio/GpuTextureOptions.h"
#include "imageio/PngWriter.h"
#include "core/TextureChannel.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <array>

// Where a slot's content comes from: one component of an image file, one value, or one
// component of an image already in memory (what the window has decoded).
struct SlotSource
{
    QString file;
    TextureChannel component = TextureChannel::Red;
    FloatRange range; // for a floating-point file: the values mapped onto 0 and 65535
    int constant = -1; // 0 to 255: a flat plane of this value, and no file
    int constant16 = -1; // the same constant in a 16-bit texture, 0 to 65535
    QImage image; // not null: read the component from this image; `file` only names it

    bool isConstant() const { return constant >= 0; }
    // A constant of one of 256 levels, which 16 bits hold exactly as value * 257.
    void setConstant(int value)
    {
        constant = value;
        constant16 = value * 257;
    }
    bool isInMemory() const { return !image.isNull(); }
    bool isEmpty() const { return file.isEmpty() && !isConstant() && !isInMemory(); }
    // Whether the packer must decode a file for this slot.
    bool needsDecoding() const { return !file.isEmpty() && !isInMemory(); }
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
};
