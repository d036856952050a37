#pragma once

#include "base/Result.h"
#include "gputex/GpuTextureOptions.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <array>

class QLabel;

// The preview as the engine will sample the texture: its top level encoded as a .dds or .ktx2
// export encodes it and the blocks decoded again, so that the block error shows; an isolated
// channel is that decoded channel in gray. The encoded level is kept until the texture or the
// options change, as encoding a large texture takes seconds (on a worker thread, while the
// window goes on drawing).
class EncodedPreview
{
public:
    // Shows `packed` (8 bits) encoded with `options` in `label`: channel `isolated` alone in
    // gray, or (-1) all of them, those not `visible` at their empty fill as the packed preview
    // shows them; a texture that cannot be encoded shows the reason instead.
    void show(QLabel *label, const QImage &packed, const GpuTextureOptions &options, int isolated,
              const std::array<bool, 4> &visible);
    // Scales the picture shown again to the label's size.
    void refit(QLabel *label);
    // The picture shown, at the texture's size; null while the texture cannot be encoded.
    const QImage &picture() const { return m_picture; }

    // The top level of `packed` encoded with `options` and decoded, as Format_RGBA8888.
    static Result decode(const QImage &packed, const GpuTextureOptions &options, QImage *decoded);
    // One channel of a Format_RGBA8888 image as a gray image.
    static QImage channelInGray(const QImage &image, int channel);
    // A Format_RGBA8888 image with the channels not `visible` at their fill: 0, alpha 255.
    static QImage withHidden(const QImage &image, const std::array<bool, 4> &visible);

private:
    Result decoded(const QImage &packed, const GpuTextureOptions &options, QImage *image);

    qint64 m_packedKey = 0;
    GpuTextureOptions m_options;
    QImage m_decoded;
    QImage m_picture;
    QPixmap m_scaled;
    bool m_encoding = false;
};
