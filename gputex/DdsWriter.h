#pragma once

#include "gputex/GpuTexture.h"
#include "gputex/GpuTextureOptions.h"

#include <QByteArray>

// A texture as a DirectDraw Surface: the legacy header with a FourCC (DXT1, DXT5, ATI1,
// ATI2) or RGBA bit masks for BC1 to BC5 and 8-bit RGBA, the DX10 extension for BC7 and
// 16-bit RGBA (or for all, when asked). Levels follow the header, level 0 first. Always
// UNORM: packed channels are data, never sRGB.
class DdsWriter
{
public:
    DdsWriter() = delete;

    static QByteArray bytes(const GpuTexture &texture, GpuTextureOptions::DdsHeader header);
    // The header of a texture of `levels` levels of the size and format `texture` names (its
    // levels unused): level 0's data follows it.
    static QByteArray head(const GpuTexture &texture, GpuTextureOptions::DdsHeader header, int levels);
    // The DXGI format number of a texture format.
    static quint32 dxgiFormat(GpuTexture::Format format);
};
