#pragma once

#include "base/Result.h"
#include "base/WriteGuard.h"
#include "imageio/ImageFileWriter.h"
#include "pack/PackRequest.h"

#include <QSize>
#include <QString>
#include <QStringList>

// Packs a request band by band: each source is read a window of rows at a time, each band
// of the texture composed from those windows and handed to the file's writer, so the memory
// a pack takes grows with the texture's width, not its area. The bytes written are those the
// whole-image pack writes. Requests with a source that cannot be read so, a scaling the
// toolkit does on whole planes, or an output that needs the whole image are packed whole.
class StripPacker
{
public:
    StripPacker() = delete;

    // Why `request` (its sources described) is packed whole into a texture of `output`, in a
    // few words; empty if it goes band by band.
    static QString wholeOnly(const PackRequest &request, const QSize &output);
    // The bytes a band-by-band pack of `request` into `output` takes at its peak.
    static qint64 neededBytes(const PackRequest &request, const QSize &output);
    // Packs `request` into a texture of `output` and writes it as ImageFileWriter::writeRows()
    // does; `notes` gets what Packer::pack() notes of the sources.
    static Result write(const PackRequest &request, const QSize &output, const WriteGuard &guard,
                        ImageFileWriter::Written *written, QStringList *notes);
};
