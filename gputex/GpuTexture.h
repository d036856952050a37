#pragma once

#include <QByteArray>

#include <vector>

// A texture as the GPU takes it: one pixel or block format and the data of each mipmap
// level, level 0 (the full size) first. Both containers write it as it is, so a .dds and a
// .ktx2 of the same texture hold the same bytes.
struct GpuTexture
{
    enum class Format { Rgba8, Rgba16, Bc1, Bc3, Bc4, Bc5, Bc7 };

    Format format = Format::Rgba8;
    int width = 0;
    int height = 0;
    std::vector<QByteArray> levels;

    // Bytes of one 4x4 block, or of one pixel for the uncompressed formats.
    static int unitBytes(Format format);
    static bool isBlockFormat(Format format);
    // The side of level `level` of a side: max(1, side >> level).
    static int levelSide(int side, int level);
    // How many levels a full chain down to 1 x 1 has.
    static int fullChainLength(int width, int height);
    // The bytes a level of that size takes in `format`.
    static qint64 levelBytes(Format format, int width, int height);
};
