/*
 * Maps an image's pixel format to the layout the writers need: the formats listed pass with their
 * samples unconverted, one 16-bit format is only unpremultiplied, and the rest become 8-bit RGBA
 * or RGB, by whether they have alpha.
 */
#include "imageio/SampleLayout.h"

SampleLayout SampleLayout::of(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return {image, 1, 8, 1};
    case QImage::Format_RGB888:
        return {image, 3, 8, 3};
    case QImage::Format_RGBA8888:
        return {image, 4, 8, 4};
    case QImage::Format_Grayscale16:
        return {image, 1, 16, 1};
    case QImage::Format_RGBX64:
        return {image, 3, 16, 4};
    case QImage::Format_RGBA64:
        return {image, 4, 16, 4};
    // Converted here because the fallback below would cut it to 8 bits.
    case QImage::Format_RGBA64_Premultiplied:
        return {image.convertToFormat(QImage::Format_RGBA64), 4, 16, 4};
    default:
        break;
    }
    if (image.hasAlphaChannel())
        return {image.convertToFormat(QImage::Format_RGBA8888), 4, 8, 4};
    return {image.convertToFormat(QImage::Format_RGB888), 3, 8, 3};
}

SampleLayout SampleLayout::ofFormat(QImage::Format format)
{
    return of(QImage(1, 1, format));
}
