#include "app/PreviewZoom.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Zoom steps are powers of two, so 1:1 is always one of them.
constexpr qreal kMinScale = 1.0 / 64;
constexpr qreal kMaxScale = 64;

} // namespace

qreal PreviewZoom::fittedScale(const QSize &picture, const QSize &view)
{
    if (picture.isEmpty() || view.isEmpty())
        return 1;
    return std::min(qreal(view.width()) / picture.width(), qreal(view.height()) / picture.height());
}

void PreviewZoom::zoomBy(int steps, const QSize &picture, const QSize &view, const QPointF &at)
{
    const qreal fitted = fittedScale(picture, view);
    const qreal from = fits() ? fitted : m_scale;
    // The next power of two beyond the current scale in the step's direction.
    const qreal exponent = steps > 0 ? std::floor(std::log2(from) + 1e-9) + steps
                                     : std::ceil(std::log2(from) - 1e-9) + steps;
    const qreal to = std::clamp(std::exp2(exponent), kMinScale, kMaxScale);
    if (steps < 0 && to <= fitted)
        return fit();
    if (fits()) {
        m_centre = QPointF(picture.width() / 2.0, picture.height() / 2.0);
        m_scale = fitted;
    }
    setScale(to, picture, view, at);
}

void PreviewZoom::toggle(const QSize &picture, const QSize &view, const QPointF &at)
{
    if (!fits())
        return fit();
    const qreal fitted = fittedScale(picture, view);
    // The pointer's texel in the fitted view becomes the one under it at 1:1.
    const QPointF offset = (at - QPointF(view.width() / 2.0, view.height() / 2.0)) / fitted;
    m_centre = QPointF(picture.width() / 2.0, picture.height() / 2.0) + offset;
    m_scale = fitted;
    setScale(1, picture, view, at);
}

void PreviewZoom::pan(const QPointF &delta, const QSize &picture, const QSize &view)
{
    if (fits())
        return;
    m_centre -= delta / m_scale;
    clampCentre(picture, view);
}

// The texel under `at` stays under it.
void PreviewZoom::setScale(qreal scale, const QSize &picture, const QSize &view, const QPointF &at)
{
    const QPointF fromCentre = at - QPointF(view.width() / 2.0, view.height() / 2.0);
    const QPointF texel = m_centre + fromCentre / m_scale;
    m_scale = scale;
    m_centre = texel - fromCentre / m_scale;
    clampCentre(picture, view);
}

// A picture larger than the view moves only as far as its edges; a smaller one stays centred.
void PreviewZoom::clampCentre(const QSize &picture, const QSize &view)
{
    const auto clampAxis = [this](qreal centre, int pictureSide, int viewSide) {
        const qreal half = viewSide / (2 * m_scale);
        if (2 * half >= pictureSide)
            return pictureSide / 2.0;
        return std::clamp(centre, half, pictureSide - half);
    };
    m_centre = QPointF(clampAxis(m_centre.x(), picture.width(), view.width()),
                       clampAxis(m_centre.y(), picture.height(), view.height()));
}

QPixmap PreviewZoom::render(const QImage &picture, const QSize &view, qreal devicePixelRatio)
{
    if (picture.isNull() || view.isEmpty())
        return QPixmap();
    clampCentre(picture.size(), view);
    QImage shown(view, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    {
        QPainter painter(&shown);
        // Magnified texels are squares of their own value; reduced ones are averaged.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_scale < 1);
        // The picture's origin on a whole device pixel, so that at 1:1 each pixel is one texel.
        const QPointF origin = QPointF(view.width() / 2.0, view.height() / 2.0) - m_centre * m_scale;
        painter.setTransform(QTransform(m_scale, 0, 0, m_scale, std::round(origin.x()), std::round(origin.y())));
        painter.drawImage(QPointF(0, 0), picture);
    }
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
