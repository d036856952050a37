#pragma once

#include "base/Progress.h"
#include "base/Result.h"
#include "base/WriteGuard.h"
#include "pack/JobResult.h"
#include "pack/PackPlan.h"
#include "pack/PackRequest.h"

#include <QImage>
#include <QSize>
#include <QString>

// The one packer of the command line and the window. A pack goes:
//   PackPlan      the output's size and the bytes needed, from the sources' descriptions;
//                 refuses, before anything is decoded, an output over MemoryBudget::kMaxSide
//                 and a pack over the memory budget (checkLimits() gives the refusal alone);
//   pack()        decodes each file once, however many slots read it, and packs the slots
//                 with TextureProcessor (the window's TextureCache gives the same texture
//                 incrementally);
//   write()       puts the texture on disk atomically, failing with the writer's reason.
// run() plans, then packs and writes band by band where the plan allows (StripPacker), else
// whole through pack() and write(); split() writes a packed texture's planes.
class Packer
{
public:
    Packer() = delete;

    using Remedies = PackPlan::Remedies;

    static Result checkLimits(const PackRequest &request, const Remedies &remedies = {});
    // The packed texture, at the document's depth; `notes` (if given) gets a line for each
    // source that is not square, each floating-point source's mapping, and each 16-bit
    // source of an 8-bit texture.
    static Result pack(const PackRequest &request, QImage *packed, QStringList *notes = nullptr);
    // What a source's depth means, as pack() notes it: a floating-point file's mapping onto
    // 16 bits, and a 16-bit file rounded into a texture of `depth` 8; empty if nothing.
    static QString mappingNote(const QString &file, const QImage &image);
    // Said of a source whose width and height differ.
    static QString nonSquareNote(const QString &file, const QSize &source, const QSize &output);
    static QString roundingNote(const QString &file, const QImage &image, int depth);
    // Writes `packed` to `output` atomically, or in place only where it can be made whole
    // (`inPlace`, if given, says which); the failure is the writer's own reason. The window's
    // Export and Overwrite write through here too, hearing the encoder's `progress`, which
    // may cancel the write and leave the old file as it was. A .dds or .ktx2 output is
    // encoded as `gpu` says.
    static Result write(const QString &output, const QImage &packed,
                        PngWriter::Compression compression = PngWriter::Compression::Default,
                        bool *inPlace = nullptr, const Progress &progress = {},
                        const GpuTextureOptions &gpu = GpuTextureOptions());
    // Reads each source's header once (where the request carries no description of it yet),
    // plans, packs and writes. `files` (if given) are the run's inputs and outputs, none of which is written over but
    // the request's own output; without them, the request's sources are.
    static JobResult run(const PackRequest &request, const Remedies &remedies = {}, const WriteGuard *files = nullptr);

    // Writes the planes of a packed texture, as "Start from packed texture" shows them, to
    // PREFIX_r.png, PREFIX_g.png, PREFIX_b.png (and PREFIX_a.png): grayscale images of
    // `depth` bits (8 or 16) at the texture's own size, all of them or none, and never over
    // the texture read. A prefix ending
    // in .png, .tif or .tiff names the planes' format instead (PREFIX_r.tif).
    static JobResult split(const QString &input, const QString &prefix, bool withAlpha, int depth,
                           PngWriter::Compression compression);
};
