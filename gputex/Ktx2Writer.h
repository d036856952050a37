#pragma once

#include "base/Result.h"
#include "gputex/GpuTexture.h"
#include "gputex/GpuTextureOptions.h"

#include <QByteArray>

#include <vector>

// A texture as a KTX 2.0 file: the Vulkan format, a basic data format descriptor (linear
// transfer, straight alpha), and the level index listing level 0 first while the levels lie
// in the file smallest first, each aligned to its block size and to 4 bytes. With zstd each
// level is compressed on its own, so a reader can take the top level alone.
class Ktx2Writer
{
public:
    Ktx2Writer() = delete;

    static Result write(const GpuTexture &texture, GpuTextureOptions::Supercompression supercompression,
                        QByteArray *bytes);
    // Everything before the data of a texture of one level, uncompressed, of the size and
    // format `texture` names (its levels unused): the level's rows follow it.
    static QByteArray uncompressedHead(const GpuTexture &texture);
    // The Vulkan format number of a texture format.
    static quint32 vkFormat(GpuTexture::Format format);

private:
    static QByteArray head(const GpuTexture &texture, bool zstd, const std::vector<qint64> &levelBytes,
                           const std::vector<qint64> &storedBytes, std::vector<qint64> *offsets);
};
