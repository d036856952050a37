#pragma once

#include <QImage>

// How the file writers store an image's samples: the image in one of the formats they
// write as they are (others are converted), the channels a pixel has in the file, the bits
// a sample, and the components a pixel holds in the image (an RGBX64 pixel's fourth is
// not written).
struct SampleLayout
{
    QImage image;
    int channels;
    int bitsPerSample;
    int stride;

    int bytesPerPixel() const { return channels * bitsPerSample / 8; }

    // Gray, RGB or RGBA at 8 or 16 bits, whichever keeps every sample of `image`; a null
    // image if the conversion runs out of memory.
    static SampleLayout of(const QImage &image);
    // What `of` gives for images of `format` (a colour-mapped format taken without alpha),
    // its image a single pixel.
    static SampleLayout ofFormat(QImage::Format format);
};
