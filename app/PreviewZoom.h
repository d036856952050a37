#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSize>

// How the preview shows its picture: fitted to the label (the designed preview), or at a
// chosen scale about a texel of the picture, which the user moves by dragging. Texels are
// drawn as squares from 1:1 up. The scale and the centre stay while the picture is rebuilt.
class PreviewZoom
{
public:
    bool fits() const { return m_scale <= 0; }
    // Device pixels per texel while zoomed.
    qreal scale() const { return m_scale; }

    void fit() { m_scale = 0; }
    // One step in (`steps` > 0) or out about the view point `at` (device pixels from the view's
    // top left); out past the fitted scale is the fitted view again.
    void zoomBy(int steps, const QSize &picture, const QSize &view, const QPointF &at);
    // 1:1 about `at`, or the fitted view if zoomed.
    void toggle(const QSize &picture, const QSize &view, const QPointF &at);
    // Moves the picture with the pointer by `delta` device pixels.
    void pan(const QPointF &delta, const QSize &picture, const QSize &view);

    // The part of `picture` seen at the zoom, a view of `view` device pixels.
    QPixmap render(const QImage &picture, const QSize &view, qreal devicePixelRatio);

private:
    static qreal fittedScale(const QSize &picture, const QSize &view);
    void setScale(qreal scale, const QSize &picture, const QSize &view, const QPointF &at);
    void clampCentre(const QSize &picture, const QSize &view);

    qreal m_scale = 0; // 0: fitted
    QPointF m_centre;  // the picture point at the view's centre, in texels
};
