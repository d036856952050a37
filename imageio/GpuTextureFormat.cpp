/*
 * Fills in the parts of an ImageFormat that GPU texture containers share, as plain functions
 * behind its hooks. For reading, describe() parses the header into the description, and read()
 * relies on what it left there. For writing, the hooks answer from the GPU options whether the
 * texture must be encoded whole, whether the options suit the path and how much memory encoding
 * takes.
 */
#include "imageio/GpuTextureFormat.h"

#include "gputex/GpuTextureEncoder.h"
#include "gputex/GpuTextureReader.h"
#include "imageio/DecodeBounds.h"
#include "imageio/SourceDescription.h"

namespace {

void describe(QIODevice *device, const QString &, SourceDescription *description)
{
    // A bad header is kept as the refusal, which read() returns before it touches the device.
    if (const Result read = GpuTextureReader::header(device, &description->gpu); !read) {
        description->refusal = read.reason();
        return;
    }
    description->size = description->gpu.size;
    description->decodedBytes = GpuTextureReader::heldBytes(description->gpu);
}

// The top level, its header's size checked first.
Result read(QIODevice *device, const QString &, const SourceDescription &description, const FloatRange &, QImage *image)
{
    if (!description.refusal.isEmpty())
        return Result::failure(description.refusal);
    if (const Result fits = DecodeBounds::fits(description.size, description.decodedBytes); !fits)
        return fits;
    return GpuTextureReader::read(device, description.gpu, image);
}

// Names why the texture cannot go out in bands; empty means that it can. The first reason wins:
// mipmaps with zstd give "a texture with mipmaps".
QString writtenWhole(const WriteOptions &options, int depth)
{
    const GpuTextureOptions &gpu = options.gpu;
    if (gpu.mips)
        return QStringLiteral("a texture with mipmaps");
    if (gpu.encodingAt(depth) != GpuTextureOptions::Encoding::None)
        return QStringLiteral("a %1 texture").arg(GpuTextureOptions::nameOf(gpu.encodingAt(depth)).toUpper());
    if (gpu.supercompression == GpuTextureOptions::Supercompression::Zstd)
        return QStringLiteral("a zstd-compressed texture");
    return QString();
}

Result checkOptions(const QString &path, const WriteOptions &options, int depth)
{
    return options.gpu.checkFor(path, depth);
}

qint64 workingBytes(const QSize &size, int depth, const WriteOptions &options)
{
    return GpuTextureEncoder::workingBytes(size, depth, options.gpu);
}

} // namespace

ImageFormat GpuTextureFormat::shared()
{
    ImageFormat format;
    format.describe = describe;
    format.read = read;
    format.readWhole = QStringLiteral("a GPU texture");
    format.depths = {8, 16};
    format.writtenWhole = writtenWhole;
    format.checkOptions = checkOptions;
    format.workingBytes = workingBytes;
    return format;
}
