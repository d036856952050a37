#pragma once

#include <QImageIOHandler>

// Reads colour-mapped, true-colour and grayscale TGA, raw or run-length encoded.
// Writes TGA through TgaRowWriter.
class TgaHandler : public QImageIOHandler
{
public:
    // The format's 16-bit width and height fields.
    static constexpr int kMaxSide = 0xFFFF;

    bool canRead() const override;
    bool read(QImage *image) override;
    bool write(const QImage &image) override;
};
