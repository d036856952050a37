#pragma once

#include "imageio/RowProgress.h"
#include "imageio/RowWriter.h"

#include <memory>
#include <vector>

struct tiff;

// TIFF through libtiff, deflate-compressed with horizontal prediction, at 8 bits
// (Format_Grayscale8, Format_RGB888, Format_RGBA8888) or 16 bits (Format_Grayscale16,
// Format_RGBX64 as RGB, Format_RGBA64) per sample, alpha unassociated; any other format is
// converted to the nearest of them first. libtiff seeks back on the device to patch offsets.
class TiffRowWriter : public RowWriter
{
public:
    ~TiffRowWriter() override;

    // `compression` picks the deflate level as for PNG.
    static Result start(QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                        const Progress &progress, std::unique_ptr<RowWriter> *writer);

    int bandRows() const override;
    Result write(const QImage &rows) override;
    Result finish() override;

private:
    TiffRowWriter(tiff *file, const RowLayout &layout, const Progress &progress);

    Result failure() const;

    tiff *m_tiff;
    QSize m_size;
    std::vector<uchar> m_row;
    RowProgress m_rows;
};
