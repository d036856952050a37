#pragma once

#include <QImageIOHandler>

// Reads colour-mapped, true-colour and grayscale TGA, raw or run-length encoded.
// Writes uncompressed true-colour TGA: 24-bit for opaque images, 32-bit with
// 8 alpha bits otherwise, bottom-up rows, with the TGA 2.0 footer.
class TgaHandler : public QImageIOHandler
{
public:
    // The format's 16-bit width and height fields.
    static constexpr int kMaxSide = 0xFFFF;

    bool canRead() const override;
    bool read(QImage *image) override;
    bool write(const QImage &image) override;
};
