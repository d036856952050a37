/*
 * Cuts a level into 4x4 blocks and has the callback encode each into its own slot of one
 * preallocated array. Bands of block rows may run at the same time, which needs no lock because
 * the slots do not overlap, but the callback must cope with concurrent calls.
 */
#include "gputex/BcBlocks.h"

#include "base/Parallel.h"

#include <algorithm>
#include <new>

namespace {

BcBlocks::Pixels blockAt(const QImage &level, int blockX, int blockY)
{
    BcBlocks::Pixels pixels;
    for (int y = 0; y < 4; ++y) {
        const uchar *row = level.constScanLine(std::min(blockY * 4 + y, level.height() - 1));
        for (int x = 0; x < 4; ++x) {
            // In a level 6 pixels wide, block 1 reads columns 4, 5, 5 and 5.
            const int column = std::min(blockX * 4 + x, level.width() - 1);
            std::copy_n(row + column * 4, 4, pixels.begin() + (y * 4 + x) * 4);
        }
    }
    return pixels;
}

} // namespace

QByteArray BcBlocks::encode(const QImage &level, int blockBytes, const std::function<void(const Pixels &, uchar *)> &encodeBlock)
{
    const int across = (level.width() + 3) / 4;
    const int down = (level.height() + 3) / 4;
    QByteArray blocks(qsizetype(across) * down * blockBytes, Qt::Uninitialized);
    if (blocks.isNull())
        throw std::bad_alloc();
    uchar *data = reinterpret_cast<uchar *>(blocks.data());
    Parallel::forEachRowBand(down, level.width() * 4, [&](int first, int end) {
        for (int blockY = first; blockY < end; ++blockY) {
            for (int blockX = 0; blockX < across; ++blockX)
                encodeBlock(blockAt(level, blockX, blockY), data + (qsizetype(blockY) * across + blockX) * blockBytes);
        }
    });
    return blocks;
}
