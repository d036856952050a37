#pragma once

#include "PngWriter.h"
#include "TextureChannel.h"

#include <QSize>
#include <QString>

#include <array>

// Where a slot's content comes from: one component of an image file.
struct SlotSource
{
    QString file;
    TextureChannel component = TextureChannel::Red;
};

// One texture to pack, as given on the command line or in a row of a batch manifest.
// Slots, like everything indexed by channel here, are in R, G, B, A order.
struct PackRequest
{
    std::array<SlotSource, 4> sources; // an empty file name leaves the slot empty
    std::array<bool, 4> inverted = {};
    bool useAlpha = false;
    QSize size; // invalid: the largest source's width and height
    QString output;
    PngWriter::Compression compression = PngWriter::Compression::Default;
};
