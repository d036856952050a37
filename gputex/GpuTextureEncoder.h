#pragma once

#include "base/Result.h"
#include "gputex/GpuTexture.h"
#include "gputex/GpuTextureOptions.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// A packed texture made GPU-ready: its mipmaps (if asked), each level encoded as the options
// say. The result is a GpuTexture, which a GpuContainer lays out as a file.
class GpuTextureEncoder
{
public:
    GpuTextureEncoder() = delete;

    // The texture's levels in its encoding: 16-bit images (Format_RGBA64, Format_RGBX64) are
    // written at 16 bits, all others at 8.
    static Result encode(const QImage &packed, const GpuTextureOptions &options, GpuTexture *texture);
    // The bytes encoding a texture of `size` takes at its peak, beside the packed texture.
    static qint64 workingBytes(const QSize &size, int depth, const GpuTextureOptions &options);
    static GpuTexture::Format formatOf(GpuTextureOptions::Encoding encoding, int depth);
};
