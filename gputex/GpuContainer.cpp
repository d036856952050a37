/*
 * Turns a texture into file bytes through the writer of the chosen container, and works out the
 * size of such a file without encoding a pixel. Encoding a file is the encoder followed by write;
 * the size comes from write too, run on a texture with empty levels, so both rest on the same
 * layout code. Running out of memory during the layout comes back as a failed Result.
 */
#include "gputex/GpuContainer.h"

#include "gputex/DdsWriter.h"
#include "gputex/GpuTextureEncoder.h"
#include "gputex/Ktx2Writer.h"

#include <new>

Result GpuContainer::write(Kind kind, const GpuTexture &texture, const GpuTextureOptions &options, QByteArray *bytes)
{
    try {
        if (kind == Kind::Ktx2)
            return Ktx2Writer::write(texture, options.supercompression, bytes);
        *bytes = DdsWriter::bytes(texture, options.ddsHeader);
        return Result();
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to lay out the file"));
    }
}

Result GpuContainer::encodeFile(Kind kind, const QImage &packed, const GpuTextureOptions &options, QByteArray *bytes)
{
    GpuTexture texture;
    // A failed encoding ends here, before *bytes is touched.
    if (const Result encoded = GpuTextureEncoder::encode(packed, options, &texture); !encoded)
        return encoded;
    return write(kind, texture, options, bytes);
}

QByteArray GpuContainer::uncompressedHead(Kind kind, const GpuTexture &texture, const GpuTextureOptions &options)
{
    return kind == Kind::Ktx2 ? Ktx2Writer::uncompressedHead(texture) : DdsWriter::head(texture, options.ddsHeader, 1);
}

// The containers pad only before the first level they hold (every level's bytes are a multiple
// of the alignment), so their headers are what they lay out around empty levels.
qint64 GpuContainer::fileSize(Kind kind, const QSize &size, int depth, const GpuTextureOptions &options)
{
    GpuTexture texture;
    texture.format = GpuTextureEncoder::formatOf(options.encodingAt(depth), depth);
    texture.width = size.width();
    texture.height = size.height();
    const int levels = options.mips ? GpuTexture::fullChainLength(size.width(), size.height()) : 1;
    qint64 levelBytes = 0;
    // Each level is sized on its own because small ones still fill whole blocks: BC1 at 4 x 4, 2 x
    // 2 and 1 x 1 takes 8 bytes each time.
    for (int level = 0; level < levels; ++level)
        levelBytes += GpuTexture::levelBytes(texture.format, GpuTexture::levelSide(size.width(), level),
                                             GpuTexture::levelSide(size.height(), level));
    // The levels stay empty, but their number must be right: DdsWriter reads it from this vector.
    texture.levels.resize(size_t(levels));
    GpuTextureOptions uncompressed = options;
    uncompressed.supercompression = GpuTextureOptions::Supercompression::None;
    QByteArray header;
    write(kind, texture, uncompressed, &header);
    return header.size() + levelBytes;
}
