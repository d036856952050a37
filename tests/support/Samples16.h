#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

// The samples a PNG or TIFF file holds, read with libpng or libtiff at the file's own depth:
// nothing converts them on the way, so a 16-bit file shows its 16-bit values.
struct Samples16
{
    QSize size;
    int channels = 0;
    int bitDepth = 0;
    std::vector<quint16> values; // row by row, pixel by pixel, channel by channel

    bool isNull() const { return values.empty(); }
    quint16 at(int x, int y, int channel) const
    {
        return values[(size_t(y) * size_t(size.width()) + size_t(x)) * size_t(channels) + size_t(channel)];
    }

    // By the file's suffix: .png or .tif/.tiff. Null when the file cannot be read.
    static Samples16 read(const QString &path);
    // One component of a 16-bit image (Format_Grayscale16, RGBX64 or RGBA64) as a plane.
    static std::vector<quint16> component(const QImage &image, int channel);
    // One channel of the samples as a plane.
    std::vector<quint16> channel(int index) const;
    // Writes OpenEXR test sources: `channels` names (e.g. {"Y"} or {"R","G","B","A"}),
    // `values` interleaved in that order, stored as half or float.
    static bool writeExr(const QString &path, const QSize &size, const std::vector<std::string> &channels,
                         const std::vector<float> &values, bool half);
};
