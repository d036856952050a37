#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <array>

// The preview's picture at the output size, kept between refreshes in the pixel format the
// pixmap conversion gives it. An edit rewrites its pixels in place from the kept planes; a
// resize only scales it again. What it shows is exactly the designed preview: the packed
// (or isolated) image converted to a pixmap and scaled to the label.
class PreviewPicture
{
public:
    struct Content {
        std::array<const QImage *, 4> planes = {}; // at the output size, red to alpha
        std::array<bool, 4> visible = {true, true, true, true};
        int isolated = -1; // the isolated channel, or -1
        bool useAlpha = false;
    };

    // Brings the picture up to date with `content`; does nothing if it already shows it.
    void show(const Content &content);
    // The picture scaled to fit `size` with its proportions, smoothly; kept until the
    // picture or the size changes.
    QPixmap scaledTo(const QSize &size);
    // The picture itself, at the output size.
    const QImage &picture() const { return m_picture; }

private:
    struct Key {
        std::array<qint64, 4> planes = {};
        std::array<bool, 4> visible = {};
        int isolated = -1;
        bool useAlpha = false;

        bool operator==(const Key &other) const;
    };

    static Key keyOf(const Content &content);
    void compose(const Content &content, QImage::Format format, bool translucent);
    QImage designedImage(const Content &content) const;

    QImage m_picture;
    Key m_key;
    QPixmap m_scaled;
    QSize m_scaledFor;
};
