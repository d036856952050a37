#pragma once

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
    int constant = -1; // 0 to 255: a flat plane of this value, and no file

    bool isConstant() const { return constant >= 0; }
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
    PngWriter::Compression compression = PngWriter::Compression::Default;
};
