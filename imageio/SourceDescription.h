#pragma once

#include "gputex/GpuTextureReader.h"
#include "imageio/EmbeddedImages.h"

#include <QSize>
#include <QString>

struct ImageFormat;

// What a source file's header says of it, read once without decoding: which reader takes it,
// its size, the bytes decoding it takes (by the format, depth and channels it decodes to),
// whether it is floating point, how its rows are stored, and what a container's embedded
// images claim. Carried from the plan to the decode, so that neither reads the header again.
struct SourceDescription
{
    // Who read the header: a row of the table of formats, or the toolkit's reader; Unread
    // until the file is described, None where it cannot be opened.
    enum class Reader { Unread, None, Format, Toolkit };

    Reader reader = Reader::Unread;
    // The format whose reader takes the file; with the toolkit's reader, the one its name
    // names where that reads it first (TGA).
    const ImageFormat *format = nullptr;
    QSize size; // invalid if no reader understands the header
    qint64 decodedBytes = 0;
    bool floatingPoint = false; // OpenEXR or floating-point TIFF: mapped onto 16 bits by a range
    QString refusal; // a TIFF layout refused before decoding, in libtiff's or our words
    EmbeddedImages::Survey embedded; // an icon container's images (toolkit-read files only)
    GpuTextureReader::Header gpu; // a .dds or .ktx2 texture's header

    // How the header says the rows are stored: whether they can be read a band at a time.
    struct RowStorage {
        bool interlaced = false; // PNG in Adam7 passes
        bool bottomUp = false; // TGA, the bottom row first
        bool runLength = false; // TGA in run-length packets
        bool wholeImageOnly = false; // TIFF in a layout libtiff decodes only whole
    };
    RowStorage rows;

    bool isRead() const { return reader != Reader::Unread; }
};
