#pragma once

#include "gputex/GpuContainer.h"
#include "imageio/RowProgress.h"
#include "imageio/RowWriter.h"

// An uncompressed texture of one level in a .dds or .ktx2: the container's header, then the
// rows as 8-bit RGBA (Format_RGBA8888) or, for 16-bit images, 16-bit RGBA (Format_RGBA64),
// top to bottom, as GpuTextureEncoder lays them out.
class GpuRowWriter : public RowWriter
{
public:
    static Result start(GpuContainer::Kind container, QIODevice *device, const RowLayout &layout,
                        const GpuTextureOptions &gpu, const Progress &progress, std::unique_ptr<RowWriter> *writer);

    int bandRows() const override;
    Result write(const QImage &rows) override;
    Result finish() override;

private:
    GpuRowWriter(QIODevice *device, const RowLayout &layout, const Progress &progress);

    QIODevice *m_device;
    QSize m_size;
    QImage::Format m_pixels;
    RowProgress m_rows;
};
