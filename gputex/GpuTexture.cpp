/*
 * Integer arithmetic for the sides, count and byte sizes of mipmap levels, shared by the writers,
 * the encoder and the reader so that their sizes agree.
 */
#include "gputex/GpuTexture.h"

#include <algorithm>

int GpuTexture::unitBytes(Format format)
{
    switch (format) {
    case Format::Rgba8:
        return 4;
    case Format::Rgba16:
    case Format::Bc1:
    case Format::Bc4:
        return 8;
    case Format::Bc3:
    case Format::Bc5:
    case Format::Bc7:
        return 16;
    }
    return 0;
}

bool GpuTexture::isBlockFormat(Format format)
{
    return format != Format::Rgba8 && format != Format::Rgba16;
}

int GpuTexture::levelSide(int side, int level)
{
    return std::max(1, side >> level);
}

int GpuTexture::fullChainLength(int width, int height)
{
    int levels = 1;
    // Halving the longer side decides the length: 300 x 20 goes 300, 150, 75, 37, 18, 9, 4, 2, 1,
    // so nine levels.
    for (int side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

qint64 GpuTexture::levelBytes(Format format, int width, int height)
{
    if (!isBlockFormat(format))
        return qint64(width) * height * unitBytes(format);
    // Partial blocks count as whole ones: 5 x 5 in BC1 is 2 x 2 blocks of 8 bytes, 32 in all.
    return qint64((width + 3) / 4) * ((height + 3) / 4) * unitBytes(format);
}
