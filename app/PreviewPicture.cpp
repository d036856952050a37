#include "app/PreviewPicture.h"

#include "base/ImageAllocator.h"
#include "base/Parallel.h"
#include "core/ComponentReader.h"
#include "core/TextureProcessor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The format QPixmap::fromImage converts an image of `format` into, asked of the toolkit
// itself with a one-pixel image: opaque, or with a translucent pixel.
QImage::Format pixmapFormat(QImage::Format format, bool translucent)
{
    QImage probe(1, 1, format);
    probe.fill(translucent ? Qt::transparent : Qt::white);
    return QPixmap::fromImage(probe).toImage().format();
}

bool hasTranslucentPixel(const QImage &plane)
{
    for (int y = 0; y < plane.height(); ++y) {
        const uchar *row = plane.constScanLine(y);
        if (std::any_of(row, row + plane.width(), [](uchar value) { return value != 255; }))
            return true;
    }
    return false;
}

// The plane a channel of the picture shows, or null where it shows its empty fill: an
// isolated channel's plane in red, green and blue, else each channel's own unless hidden.
const QImage *shownPlane(const PreviewPicture::Content &content, int channel)
{
    if (content.isolated >= 0)
        return channel == 3 ? nullptr : content.planes[size_t(content.isolated)];
    return content.visible[size_t(channel)] ? content.planes[size_t(channel)] : nullptr;
}

// The rows a channel reads: its plane's, or the empty fill of a channel hidden from view.
class ChannelRows
{
public:
    ChannelRows(const PreviewPicture::Content &content, int width)
        : m_content(content)
    {
        for (int channel = 0; channel < 4; ++channel)
            m_empty[size_t(channel)].assign(size_t(width), TextureProcessor::emptyFill(TextureChannel(channel)));
    }

    const uchar *row(int channel, int y) const
    {
        const QImage *plane = shownPlane(m_content, channel);
        return plane ? plane->constScanLine(y) : m_empty[size_t(channel)].data();
    }

private:
    const PreviewPicture::Content &m_content;
    std::array<std::vector<uchar>, 4> m_empty; // each channel's empty fill, a row long
};

// One band of rows of the picture; the choices are made once, outside the pixel loop, so the
// compiler can vectorise it.
template <bool Translucent, bool Premultiply>
void composeRows(const ChannelRows &rows, uchar *bits, qsizetype stride, int width, int first, int end)
{
    for (int y = first; y < end; ++y) {
        const uchar *r = rows.row(0, y);
        const uchar *g = rows.row(1, y);
        const uchar *b = rows.row(2, y);
        const uchar *a = rows.row(3, y);
        auto *out = reinterpret_cast<QRgb *>(bits + y * stride);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = qRgba(r[x], g[x], b[x], Translucent ? a[x] : 255);
            out[x] = Premultiply ? qPremultiply(pixel) : pixel;
        }
    }
}

bool isOpaque32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

bool PreviewPicture::Key::operator==(const Key &other) const
{
    return planes == other.planes && visible == other.visible && isolated == other.isolated
        && useAlpha == other.useAlpha;
}

PreviewPicture::Key PreviewPicture::keyOf(const Content &content)
{
    Key key;
    for (size_t i = 0; i < key.planes.size(); ++i)
        key.planes[i] = content.planes[i]->cacheKey();
    key.visible = content.visible;
    key.isolated = content.isolated;
    key.useAlpha = content.useAlpha;
    return key;
}

void PreviewPicture::show(const Content &content)
{
    const Key key = keyOf(content);
    if (!m_picture.isNull() && key == m_key)
        return;
    m_scaled = QPixmap();
    // Out of memory for a plane: nothing to show rather than a crash.
    if (std::any_of(content.planes.begin(), content.planes.end(), [](const QImage *p) { return p->isNull(); })) {
        m_picture = QImage();
        return;
    }
    // The designed preview is RGBA only when alpha is used and nothing is isolated; the
    // pixmap conversion keeps it translucent only if some shown alpha is below 255.
    const bool rgba = content.useAlpha && content.isolated < 0;
    const bool translucent = rgba && content.visible[3] && hasTranslucentPixel(*content.planes[3]);
    const QImage::Format format =
        pixmapFormat(rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888, translucent);
    if (isOpaque32(format))
        compose(content, format, translucent);
    else
        m_picture = designedImage(content).convertToFormat(format);
    m_key = key;
}

QPixmap PreviewPicture::scaledTo(const QSize &size)
{
    if (m_picture.isNull())
        return QPixmap();
    if (m_scaled.isNull() || m_scaledFor != size) {
        // Already in the pixmap's format, so the pixmap shares the picture's pixels.
        m_scaled = QPixmap::fromImage(m_picture, Qt::NoFormatConversion)
                       .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_scaledFor = size;
    }
    return m_scaled;
}

// Writes every pixel straight into the kept picture, as the toolkit's conversion of the
// designed image would: opaque pixels with alpha 255, translucent ones premultiplied
// where the format is.
void PreviewPicture::compose(const Content &content, QImage::Format format, bool translucent)
{
    const QSize size = content.planes[0]->size();
    if (m_picture.size() != size || m_picture.format() != format) {
        m_picture = QImage();
        m_picture = ImageAllocator::allocate(size, format);
        if (m_picture.isNull())
            return;
    }
    const ChannelRows rows(content, size.width());
    const bool premultiply = translucent && format == QImage::Format_ARGB32_Premultiplied;
    uchar *bits = m_picture.bits(); // detaches once, before the threads share the pixels
    const qsizetype stride = m_picture.bytesPerLine();
    const auto band = !translucent ? composeRows<false, false>
                      : premultiply ? composeRows<true, true> : composeRows<true, false>;
    Parallel::forEachRowBand(size.height(), size.width(), [&](int first, int end) {
        band(rows, bits, stride, size.width(), first, end);
    });
}

// The designed preview image itself, for displays whose pixmap format has no fast path: the
// shown planes interleaved as every packed texture is, hidden channels at their empty fill.
QImage PreviewPicture::designedImage(const Content &content) const
{
    const QSize size = content.planes[0]->size();
    const bool rgba = content.useAlpha && content.isolated < 0;
    QImage image = ImageAllocator::allocate(size, rgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return image;
    std::array<QImage, 4> fills;
    std::array<const QImage *, 4> planes = {};
    for (int channel = 0; channel < (rgba ? 4 : 3); ++channel) {
        planes[size_t(channel)] = shownPlane(content, channel);
        if (planes[size_t(channel)])
            continue;
        QImage &fill = fills[size_t(channel)];
        fill = ComponentReader::flatPlane(size, TextureProcessor::emptyFill(TextureChannel(channel)));
        if (fill.isNull())
            return QImage(); // out of memory
        planes[size_t(channel)] = &fill;
    }
    if (!rgba)
        planes[3] = planes[0]; // an RGB image reads no alpha plane
    TextureProcessor::interleavePlanes(planes, image);
    return image;
}
