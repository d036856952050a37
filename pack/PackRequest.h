#pragma once

#include "imageio/ExrReader.h"
#include "imageio/PngWriter.h"
#include "core/TextureChannel.h"

#include <QSize>
#include <QString>

#include <array>

// Where a slot's content comes from: one component of an image file, or one value.
struct SlotSource
{
    QString file;
    TextureChannel component = TextureChannel::Red;
    FloatRange range; // for a floating-point file: the values mapped onto 0 and 65535
    int constant = -1; // 0 to 255: a flat plane of this value, and no file
    int constant16 = -1; // the same constant in a 16-bit texture, 0 to 65535

    bool isConstant() const { return constant >= 0; }
    // A constant of one of 256 levels, which 16 bits hold exactly as value * 257.
    void setConstant(int value)
    {
        constant = value;
        constant16 = value * 257;
    }
    bool isEmpty() const { return file.isEmpty() && !isConstant(); }
};

// One texture to pack, as given on the command line or in a row of a batch manifest.
// Slots, like everything indexed by channel here, are in R, G, B, A order.
struct PackRequest
{
    std::array<SlotSource, 4> sources; // an empty source leaves the slot empty
    std::array<bool, 4> inverted = {};
    bool useAlpha = false;
    QSize size; // invalid: the largest source file's width and height
    QString output;
    int depth = 8; // bits per channel of the output: 8 or 16
    PngWriter::Compression compression = PngWriter::Compression::Default;
};
