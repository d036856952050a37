#pragma once

#include "pack/JobResult.h"
#include "imageio/PngWriter.h"

#include <QString>

// Writes the planes of a packed texture, as "Start from packed texture" shows them,
// to PREFIX_r.png, PREFIX_g.png, PREFIX_b.png (and PREFIX_a.png): 8-bit grayscale
// PNGs at the texture's own size.
class SplitJob
{
public:
    SplitJob() = delete;

    static JobResult run(const QString &input, const QString &prefix, bool withAlpha,
                         PngWriter::Compression compression);
};
