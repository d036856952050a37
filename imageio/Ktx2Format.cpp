// KTX2: a GPU texture in a KTX 2.0 file, known by its identifier; its levels may be
// supercompressed with zstd.
#include "gputex/GpuContainer.h"
#include "gputex/GpuTextureReader.h"
#include "imageio/GpuRowWriter.h"
#include "imageio/GpuTextureFormat.h"

namespace {

constexpr GpuContainer::Kind kContainer = GpuContainer::Kind::Ktx2;

Result startRows(QIODevice *device, const RowLayout &layout, const WriteOptions &options, const Progress &progress,
                 std::unique_ptr<RowWriter> *writer)
{
    // Only the GPU options are passed on; the PNG compression in `options` has no effect here.
    return GpuRowWriter::start(kContainer, device, layout, options.gpu, progress, writer);
}

Result encode(const QImage &image, const WriteOptions &options, QByteArray *bytes)
{
    return GpuContainer::encodeFile(kContainer, image, options.gpu, bytes);
}

} // namespace

const ImageFormat &ktx2Format()
{
    // Built on the first call and kept for the run, so the format table can hold its address.
    static const ImageFormat kFormat = [] {
        // The shared fields come first: the assignments below add to them or replace them, and
        // copying them in later would undo those.
        ImageFormat format = GpuTextureFormat::shared();
        format.name = QStringLiteral("KTX2");
        format.suffixes = {QStringLiteral("ktx2")};
        // Goes by the file's content; the name is ignored, so a misnamed KTX2 file is still
        // recognised.
        format.identifies = [](QIODevice *device, const QString &) { return GpuTextureReader::isKtx2(device); };
        format.gpuContainer = kContainer;
        format.startRows = startRows;
        format.encode = encode;
        return format;
    }();
    return kFormat;
}
