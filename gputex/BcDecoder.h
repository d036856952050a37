#pragma once

#include "base/Result.h"
#include "gputex/GpuTexture.h"

#include <QByteArray>
#include <QImage>

// Decodes a level of BC1, BC3, BC4, BC5 or BC7 blocks into 8-bit RGBA, as the formats
// describe them: BC4 fills red alone and BC5 red and green (the other channels 0, alpha
// opaque). BC7 is read in all eight modes; a block of the reserved mode refuses the level.
class BcDecoder
{
public:
    BcDecoder() = delete;

    // `blocks` holds exactly the level's blocks; `image` becomes Format_RGBA8888.
    static Result decode(GpuTexture::Format format, const QByteArray &blocks, int width, int height, QImage *image);
};
