#pragma once

#include "base/Result.h"
#include "gputex/GpuTexture.h"
#include "gputex/GpuTextureOptions.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// The files a GPU texture is laid out in. The encoders make a GpuTexture and know nothing of
// files; a container writes that texture as it is, so a .dds and a .ktx2 of one texture hold
// the same level bytes.
class GpuContainer
{
public:
    enum class Kind { Dds, Ktx2 };

    GpuContainer() = delete;

    // `texture` laid out as a whole file of `kind`.
    static Result write(Kind kind, const GpuTexture &texture, const GpuTextureOptions &options, QByteArray *bytes);
    // `packed` encoded as the options say (GpuTextureEncoder::encode), then laid out.
    static Result encodeFile(Kind kind, const QImage &packed, const GpuTextureOptions &options, QByteArray *bytes);
    // Everything before the rows of an uncompressed texture of one level, of the size and format
    // `texture` names (its levels unused).
    static QByteArray uncompressedHead(Kind kind, const GpuTexture &texture, const GpuTextureOptions &options);
    // The size of the file (without supercompression) of a texture of `size` at `depth` bits:
    // its container around the levels the options give.
    static qint64 fileSize(Kind kind, const QSize &size, int depth, const GpuTextureOptions &options);
};
