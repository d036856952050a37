#pragma once

#include "base/Result.h"
#include "imageio/GpuTexture.h"
#include "imageio/GpuTextureOptions.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// A packed texture made GPU-ready: its mipmaps (if asked), each level encoded as the options
// say, then laid out in the container the output's suffix names (.dds or .ktx2).
class GpuTextureEncoder
{
public:
    GpuTextureEncoder() = delete;

    // The texture's levels in its encoding: 16-bit images (Format_RGBA64, Format_RGBX64) are
    // written at 16 bits, all others at 8.
    static Result encode(const QImage &packed, const GpuTextureOptions &options, GpuTexture *texture);
    // The whole file for `path`.
    static Result fileBytes(const QString &path, const QImage &packed, const GpuTextureOptions &options, QByteArray *bytes);
    // The size of the file for `path` (without supercompression) of a texture of `size` at
    // `depth` bits: its container around the levels the options give.
    static qint64 fileSize(const QString &path, const QSize &size, int depth, const GpuTextureOptions &options);
    // The bytes encoding a texture of `size` takes at its peak, beside the packed texture.
    static qint64 workingBytes(const QSize &size, int depth, const GpuTextureOptions &options);
    static GpuTexture::Format formatOf(GpuTextureOptions::Encoding encoding, int depth);
};
