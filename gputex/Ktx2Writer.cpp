/*
 * Serialises a texture into one byte array: header, level index, data format descriptor, then the
 * level data. write() first settles what is stored for each level, compressing it if zstd is asked
 * for, because head() needs the stored sizes to place the levels. head() returns the front of the
 * file together with the offsets, and write() then appends the levels at exactly those places.
 * uncompressedHead() takes the same path with one computed level size, so its result ends where
 * the pixel data has to begin.
 */
#include "gputex/Ktx2Writer.h"

#include "base/Parallel.h"

#include <QDataStream>
#include <QIODevice>
#include <QThread>

#include <zstd.h>

#include <numeric>
#include <vector>

namespace {

// Spelled out as single characters, so there is no terminating zero and sizeof gives the 12 bytes
// that kHeaderBytes counts.
constexpr char kIdentifier[12] = {'\xAB', 'K', 'T', 'X', ' ', '2', '0', '\xBB', '\r', '\n', '\x1A', '\n'};
// 80 bytes, which must match what head() streams before the level index: the identifier, nine
// 32-bit fields, four 32-bit offsets and lengths, and two 64-bit ones.
constexpr quint32 kHeaderBytes = 12 + 9 * 4 + 4 * 4 + 2 * 8;
constexpr quint32 kZstdScheme = 2;
constexpr int kZstdLevel = 9;

// The data format descriptor's colour models, channels and qualifiers that these formats use.
enum ColorModel : quint32 { Rgbsda = 1, Bc1a = 128, Bc3Model = 130, Bc4Model = 131, Bc5Model = 132, Bc7Model = 134 };
constexpr quint32 kPrimariesBt709 = 1;
constexpr quint32 kTransferLinear = 1;
constexpr quint32 kChannelAlpha = 15;

// The bits one channel takes within a pixel or block; `upper` is the stored value that means full
// intensity.
struct Sample {
    quint32 bitOffset;
    quint32 bitLength;
    quint32 channel;
    quint32 upper;
};

// samples() and vkFormat() switch over the same formats, so a new format needs a case in all
// three: the fallbacks give plain RGBA, no samples and 0 rather than an error.
ColorModel colorModel(GpuTexture::Format format)
{
    switch (format) {
    case GpuTexture::Format::Bc1:
        return Bc1a;
    case GpuTexture::Format::Bc3:
        return Bc3Model;
    case GpuTexture::Format::Bc4:
        return Bc4Model;
    case GpuTexture::Format::Bc5:
        return Bc5Model;
    case GpuTexture::Format::Bc7:
        return Bc7Model;
    default:
        return Rgbsda;
    }
}

std::vector<Sample> samples(GpuTexture::Format format)
{
    constexpr quint32 kAll = 0xffffffffu;
    switch (format) {
    case GpuTexture::Format::Rgba8:
        return {{0, 8, 0, 255}, {8, 8, 1, 255}, {16, 8, 2, 255}, {24, 8, kChannelAlpha, 255}};
    case GpuTexture::Format::Rgba16:
        return {{0, 16, 0, 65535}, {16, 16, 1, 65535}, {32, 16, 2, 65535}, {48, 16, kChannelAlpha, 65535}};
    case GpuTexture::Format::Bc1:
    case GpuTexture::Format::Bc4:
        return {{0, 64, 0, kAll}};
    case GpuTexture::Format::Bc3:
        // A BC3 block holds its alpha half before its colour half, so the alpha sample is the one
        // at bit 0.
        return {{0, 64, kChannelAlpha, kAll}, {64, 64, 0, kAll}};
    case GpuTexture::Format::Bc5:
        return {{0, 64, 0, kAll}, {64, 64, 1, kAll}};
    case GpuTexture::Format::Bc7:
        return {{0, 128, 0, kAll}};
    }
    return {};
}

QByteArray descriptor(GpuTexture::Format format, bool supercompressed)
{
    const std::vector<Sample> all = samples(format);
    // The block is six 32-bit words and four more per sample; the total size written in front adds
    // another 4 bytes. BC3 with its two samples gives 24 + 32 = 56, and 60 in total.
    const quint32 blockSize = 24 + 16 * quint32(all.size());
    const bool blocks = GpuTexture::isBlockFormat(format);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Model, primaries and transfer take a byte each of one word, whose top byte of flags stays 0.
    // Block dimensions are stored less one, so 3 stands for 4 pixels.
    out << quint32(4 + blockSize) << quint32(0) << quint32(2 | blockSize << 16)
        << quint32(colorModel(format) | kPrimariesBt709 << 8 | kTransferLinear << 16)
        << quint32(blocks ? 3 | 3 << 8 : 0)
        // A supercompressed level's bytes per block are not fixed: the descriptor says 0.
        << quint32(supercompressed ? 0 : GpuTexture::unitBytes(format)) << quint32(0);
    for (const Sample &sample : all)
        out << quint32(sample.bitOffset | (sample.bitLength - 1) << 16 | sample.channel << 24) << quint32(0)
            << quint32(0) << sample.upper;
    return bytes;
}

// What lies in the file for each level: the level itself or its zstd frame.
Result levelData(const GpuTexture &texture, GpuTextureOptions::Supercompression supercompression,
                 std::vector<QByteArray> *stored)
{
    *stored = texture.levels;
    if (supercompression != GpuTextureOptions::Supercompression::Zstd)
        return Result();
    std::vector<size_t> sizes(texture.levels.size());
    // Each index writes only its own frame and size, so the threads need no lock. The input is
    // read from the texture because the entry in `stored` is replaced by the output buffer.
    Parallel::forEachIndex(int(texture.levels.size()), QThread::idealThreadCount(), [&](int index) {
        const QByteArray &level = texture.levels[size_t(index)];
        QByteArray &frame = (*stored)[size_t(index)];
        frame = QByteArray(qsizetype(ZSTD_compressBound(size_t(level.size()))), Qt::Uninitialized);
        sizes[size_t(index)] = ZSTD_compress(frame.data(), size_t(frame.size()), level.constData(),
                                             size_t(level.size()), kZstdLevel);
    });
    for (size_t i = 0; i < sizes.size(); ++i) {
        // zstd returns errors through the same size_t as lengths, so the test has to come before
        // the value is used to truncate the frame.
        if (ZSTD_isError(sizes[i]))
            return Result::failure(QStringLiteral("zstd: %1").arg(QString::fromUtf8(ZSTD_getErrorName(sizes[i]))));
        (*stored)[i].truncate(qsizetype(sizes[i]));
    }
    return Result();
}

// Rounds up to the next multiple: 172 with an alignment of 16 becomes 176, and 176 stays as it is.
qint64 aligned(qint64 offset, qint64 alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

} // namespace

quint32 Ktx2Writer::vkFormat(GpuTexture::Format format)
{
    switch (format) {
    case GpuTexture::Format::Rgba8:
        return 37;
    case GpuTexture::Format::Rgba16:
        return 91;
    case GpuTexture::Format::Bc1:
        return 131;
    case GpuTexture::Format::Bc3:
        return 137;
    case GpuTexture::Format::Bc4:
        return 139;
    case GpuTexture::Format::Bc5:
        return 141;
    case GpuTexture::Format::Bc7:
        return 145;
    }
    return 0;
}

// Everything before the first level's data: the header, the level index, the descriptor and
// the padding up to the smallest level, which lies first; `offsets` receives where each lies.
QByteArray Ktx2Writer::head(const GpuTexture &texture, bool zstd, const std::vector<qint64> &levelBytes,
                            const std::vector<qint64> &storedBytes, std::vector<qint64> *offsets)
{
    const quint32 levelCount = quint32(levelBytes.size());
    const QByteArray dfd = descriptor(texture.format, zstd);
    const quint32 dfdOffset = kHeaderBytes + levelCount * 24;
    // Levels start on a multiple of the block size and of 4; zstd frames anywhere.
    const qint64 alignment = zstd ? 1 : std::lcm(qint64(GpuTexture::unitBytes(texture.format)), qint64(4));
    offsets->assign(levelCount, 0);
    qint64 end = dfdOffset + dfd.size();
    // Runs from the last, smallest level to level 0. For two BC7 levels of 64 and 16 bytes the
    // descriptor ends at 80 + 48 + 44 = 172, so level 1 goes to 176 and level 0 to 192.
    for (quint32 i = levelCount; i-- > 0;) {
        (*offsets)[i] = aligned(end, alignment);
        end = (*offsets)[i] + storedBytes[i];
    }

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(kIdentifier, sizeof kIdentifier);
    const bool wide = texture.format == GpuTexture::Format::Rgba16;
    out << vkFormat(texture.format) << quint32(wide ? 2 : 1) << quint32(texture.width) << quint32(texture.height)
        << quint32(0) << quint32(0) << quint32(1) << levelCount << quint32(zstd ? kZstdScheme : 0);
    // The zeros are the offsets and lengths of the key/value data and the supercompression global
    // data, neither of which is written.
    out << dfdOffset << quint32(dfd.size()) << quint32(0) << quint32(0) << quint64(0) << quint64(0);
    for (quint32 i = 0; i < levelCount; ++i)
        out << quint64((*offsets)[i]) << quint64(storedBytes[i]) << quint64(levelBytes[i]);
    // From here on bytes are appended directly, which does not move the stream's position, so
    // `out` must not be written to again.
    file.append(dfd);
    // Without levels `offsets` is empty and has no back().
    if (levelCount > 0)
        file.append(QByteArray(qsizetype(offsets->back() - file.size()), '\0'));
    return file;
}

QByteArray Ktx2Writer::uncompressedHead(const GpuTexture &texture)
{
    const qint64 bytes = GpuTexture::levelBytes(texture.format, texture.width, texture.height);
    std::vector<qint64> offsets;
    return head(texture, false, {bytes}, {bytes}, &offsets);
}

Result Ktx2Writer::write(const GpuTexture &texture, GpuTextureOptions::Supercompression supercompression,
                         QByteArray *bytes)
{
    const bool zstd = supercompression == GpuTextureOptions::Supercompression::Zstd;
    std::vector<QByteArray> stored;
    if (const Result compressed = levelData(texture, supercompression, &stored); !compressed)
        return compressed;
    std::vector<qint64> levelBytes;
    std::vector<qint64> storedBytes;
    for (size_t i = 0; i < stored.size(); ++i) {
        levelBytes.push_back(texture.levels[i].size());
        storedBytes.push_back(stored[i].size());
    }
    std::vector<qint64> offsets;
    QByteArray file = head(texture, zstd, levelBytes, storedBytes, &offsets);
    // The same order as in head(), so the offsets only grow and the padding is never negative; it
    // is 0 for the first level appended, since head() has already padded up to it.
    for (size_t i = stored.size(); i-- > 0;) {
        file.append(QByteArray(qsizetype(offsets[i] - file.size()), '\0'));
        file.append(stored[i]);
    }
    *bytes = file;
    return Result();
}
