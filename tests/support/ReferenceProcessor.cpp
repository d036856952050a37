#include "ReferenceProcessor.h"

namespace ReferenceProcessor {

QImage getImageFromChannelData(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (!state.hasTexture || state.image.isNull()) {
        plane = QImage(size, QImage::Format_Grayscale8);
        plane.fill(state.channel == TextureChannel::Alpha ? 255 : 0);
    } else {
        const QImage work = state.image.convertToFormat(QImage::Format_RGBA8888);
        plane = QImage(work.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < work.height(); ++y) {
            uchar *out = plane.scanLine(y);
            for (int x = 0; x < work.width(); ++x) {
                const QRgb c = work.pixel(x, y);
                switch (state.sourceChannel) {
                case TextureChannel::Red: out[x] = uchar(qRed(c)); break;
                case TextureChannel::Green: out[x] = uchar(qGreen(c)); break;
                case TextureChannel::Blue: out[x] = uchar(qBlue(c)); break;
                case TextureChannel::Alpha: out[x] = uchar(qAlpha(c)); break;
                default: out[x] = 0; break;
                }
            }
        }
        plane = plane.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (state.inverted)
        plane.invertPixels(QImage::InvertRgb);
    return plane;
}

QImage buildIsolatedPreview(const ChannelState &state, const QSize &size)
{
    return getImageFromChannelData(state, size).convertToFormat(QImage::Format_RGB888);
}

QImage buildPackedTexture(const ChannelState &red, const ChannelState &green, const ChannelState &blue,
                          const ChannelState &alpha, const QSize &size, bool useAlpha)
{
    const QImage planes[4] = {getImageFromChannelData(red, size), getImageFromChannelData(green, size),
                              getImageFromChannelData(blue, size), getImageFromChannelData(alpha, size)};
    QImage out(size, useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = useAlpha ? 4 : 3;
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            for (int c = 0; c < channels; ++c)
                row[channels * x + c] = planes[c].constScanLine(y)[x];
        }
    }
    return out;
}

} // namespace ReferenceProcessor
