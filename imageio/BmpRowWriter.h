#pragma once

#include "imageio/BottomUpRowWriter.h"

// BMP, rows bottom-up, as the toolkit's reader and Windows' take them: images with alpha as
// 32-bit pixels under a BITMAPV5HEADER whose bit fields name blue, green, red and alpha
// bytes (the toolkit's own writer drops alpha), 8-bit gray as 8-bit indices into a gray
// table, all others as 24-bit pixels; the toolkit's writer gives the last two the same bytes.
class BmpRowWriter : public BottomUpRowWriter
{
public:
    static Result start(QIODevice *device, const RowLayout &layout, const Progress &progress,
                        std::unique_ptr<RowWriter> *writer);

protected:
    QImage converted(const QImage &rows) const override;
    void encodeRow(const QImage &pixels, int y, char *out) const override;

private:
    enum class Pixels { Gray8, Rgb24, Argb32 };

    BmpRowWriter(QIODevice *device, const RowLayout &layout, Pixels pixels, qint64 rowsStart, qint64 rowBytes,
                 const Progress &progress);

    Pixels m_pixels;
};
