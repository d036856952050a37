// DDS: a GPU texture in a DirectDraw Surface, known by its "DDS " signature.
#include "gputex/GpuContainer.h"
#include "gputex/GpuTextureReader.h"
#include "imageio/GpuRowWriter.h"
#include "imageio/GpuTextureFormat.h"

namespace {

// Both writing paths and the format's gpuContainer take this one value, so they cannot disagree on
// the container.
constexpr GpuContainer::Kind kContainer = GpuContainer::Kind::Dds;

Result startRows(QIODevice *device, const RowLayout &layout, const WriteOptions &options, const Progress &progress,
                 std::unique_ptr<RowWriter> *writer)
{
    return GpuRowWriter::start(kContainer, device, layout, options.gpu, progress, writer);
}

Result encode(const QImage &image, const WriteOptions &options, QByteArray *bytes)
{
    return GpuContainer::encodeFile(kContainer, image, options.gpu, bytes);
}

// A DDS holds its levels as they are.
Result checkOptions(const QString &path, const WriteOptions &options, int depth)
{
    // Refused before the shared checks run, so this message wins when other options are wrong too.
    if (options.gpu.supercompression == GpuTextureOptions::Supercompression::Zstd)
        return Result::failure(QStringLiteral("'%1': zstd supercompression is for .ktx2 outputs only").arg(path));
    return GpuTextureFormat::shared().checkOptions(path, options, depth);
}

} // namespace

const ImageFormat &ddsFormat()
{
    static const ImageFormat kFormat = [] {
        // The copy must come first: the assignments below replace what is particular to DDS, and
        // each member they leave alone keeps the shared value.
        ImageFormat format = GpuTextureFormat::shared();
        format.name = QStringLiteral("DDS");
        format.suffixes = {QStringLiteral("dds")};
        // The name is ignored, so a DDS under another suffix is still recognised by its content.
        format.identifies = [](QIODevice *device, const QString &) { return GpuTextureReader::isDds(device); };
        format.gpuContainer = kContainer;
        format.startRows = startRows;
        format.encode = encode;
        format.checkOptions = checkOptions;
        return format;
    }();
    return kFormat;
}
