#pragma once

#include "pack/JobResult.h"
#include "imageio/PngWriter.h"

#include <QString>

// A packed texture to split, and where its planes go.
struct SplitRequest
{
    QString input;
    // PREFIX of PREFIX_r.png, PREFIX_g.png, ...; a prefix ending in .png, .tif or .tiff
    // names the planes' format instead (PREFIX_r.tif).
    QString prefix;
    bool withAlpha = false;
    int depth = 8; // bits per sample of the planes
    PngWriter::Compression compression = PngWriter::Compression::Default;
};

// Writes the planes of a packed texture, as "Start from packed texture" shows them,
// to PREFIX_r.png, PREFIX_g.png, PREFIX_b.png (and PREFIX_a.png): grayscale images at the
// texture's own size, 8 or 16 bits per sample.
class SplitJob
{
public:
    SplitJob() = delete;

    static JobResult run(const SplitRequest &request);
};
