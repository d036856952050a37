/*
 * Turns a packed texture into what its encoded export would look like and shows it in a label.
 * show() gets the decoded level through decoded(), which runs decode() when the kept one does not
 * match, then isolates or hides channels and leaves the scaling to refit(). The decoded level, the
 * picture and the scaled pixmap are kept apart, so changing channels needs no new encoding and
 * resizing no new picture.
 */
#include "app/EncodedPreview.h"

#include "export/BackgroundWrite.h"
#include "export/BusyCursor.h"
#include "gputex/BcDecoder.h"
#include "gputex/GpuTextureEncoder.h"

#include <QLabel>

#include <algorithm>

void EncodedPreview::show(QLabel *label, const QImage &packed, const GpuTextureOptions &options, int isolated,
                          const std::array<bool, 4> &visible)
{
    QImage image;
    const Result made = decoded(packed, options, &image);
    if (made.isCancelled())
        return;
    if (!made) {
        // A null picture makes refit() return early, so a later resize leaves the reason on the
        // label.
        m_picture = QImage();
        label->clear();
        label->setText(made.reason());
        label->setAlignment(Qt::AlignCenter);
        return;
    }
    m_picture = isolated < 0 ? withHidden(image, visible) : channelInGray(image, isolated);
    // refit() compares sizes only: without this reset a new picture of the same size would go on
    // showing the old pixmap.
    m_scaled = QPixmap();
    if (m_picture.isNull()) {
        label->clear();
        label->setText(QStringLiteral("not enough memory for the encoded preview"));
        return;
    }
    refit(label);
}

void EncodedPreview::refit(QLabel *label)
{
    if (m_picture.isNull())
        return;
    // A 2048 x 1024 picture in a 512 x 512 label is fitted to 512 x 256; while the pixmap has that
    // size it is reused.
    if (m_scaled.isNull() || m_scaled.size() != m_picture.size().scaled(label->size(), Qt::KeepAspectRatio))
        m_scaled = QPixmap::fromImage(m_picture).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(m_scaled);
    label->setAlignment(Qt::AlignCenter);
}

Result EncodedPreview::decoded(const QImage &packed, const GpuTextureOptions &options, QImage *image)
{
    if (m_decoded.isNull() || packed.cacheKey() != m_packedKey || !(options == m_options)) {
        // The window goes on drawing while the blocks are encoded, its input held back; a
        // refresh asked for meanwhile (a resize) keeps the picture it has.
        if (m_encoding)
            return Result::cancelled();
        const BusyCursor busy;
        m_encoding = true;
        QImage made;
        const Result done = BackgroundWrite::run([&](const Progress &) { return decode(packed, options, &made); }, {});
        m_encoding = false;
        if (!done)
            return done;
        // Stored only after success: a failed encoding leaves the previous level under its own
        // key, and the same input is tried again next time.
        m_decoded = made;
        m_packedKey = packed.cacheKey();
        m_options = options;
    }
    *image = m_decoded;
    return Result();
}

Result EncodedPreview::decode(const QImage &packed, const GpuTextureOptions &options, QImage *decoded)
{
    GpuTextureOptions topLevel = options;
    topLevel.mips = false;
    GpuTexture texture;
    if (const Result encoded = GpuTextureEncoder::encode(packed, topLevel, &texture); !encoded)
        return encoded;
    if (GpuTexture::isBlockFormat(texture.format))
        return BcDecoder::decode(texture.format, texture.levels.front(), texture.width, texture.height, decoded);
    // `raw` only wraps the level's bytes, 4 per pixel; copy() gives the result its own memory
    // before `texture` is destroyed.
    const QImage raw(reinterpret_cast<const uchar *>(texture.levels.front().constData()), texture.width,
                     texture.height, qsizetype(texture.width) * 4, QImage::Format_RGBA8888);
    *decoded = raw.copy();
    return decoded->isNull() ? Result::failure(QStringLiteral("not enough memory for the encoded preview")) : Result();
}

QImage EncodedPreview::channelInGray(const QImage &image, int channel)
{
    QImage gray(image.size(), QImage::Format_Grayscale8);
    if (gray.isNull())
        return gray;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *from = image.constScanLine(y);
        uchar *to = gray.scanLine(y);
        // A pixel is four bytes in the order R, G, B, A: green (1) of pixel 2 is byte 9.
        for (int x = 0; x < image.width(); ++x)
            to[x] = from[x * 4 + channel];
    }
    return gray;
}

QImage EncodedPreview::withHidden(const QImage &image, const std::array<bool, 4> &visible)
{
    if (std::all_of(visible.begin(), visible.end(), [](bool shown) { return shown; }))
        return image;
    QImage masked = image.copy();
    if (masked.isNull())
        return masked;
    for (int y = 0; y < masked.height(); ++y) {
        uchar *row = masked.scanLine(y);
        for (int x = 0; x < masked.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                // Hidden alpha goes to 255, as 0 would make the whole picture transparent.
                if (!visible[size_t(channel)])
                    row[x * 4 + channel] = channel == 3 ? 255 : 0;
            }
        }
    }
    return masked;
}
