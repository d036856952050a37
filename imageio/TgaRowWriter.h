#pragma once

#include "imageio/BottomUpRowWriter.h"

// Uncompressed true-colour TGA: 24-bit for opaque images, 32-bit with 8 alpha bits
// otherwise, bottom-up rows, with the TGA 2.0 footer.
class TgaRowWriter : public BottomUpRowWriter
{
public:
    static Result start(QIODevice *device, const RowLayout &layout, const Progress &progress,
                        std::unique_ptr<RowWriter> *writer);

protected:
    QImage converted(const QImage &rows) const override;
    void encodeRow(const QImage &pixels, int y, char *out) const override;
    QByteArray trailer() const override;

private:
    TgaRowWriter(QIODevice *device, const RowLayout &layout, qint64 rowsStart, const Progress &progress);

    bool m_alpha;
};
