#pragma once

#include "base/Result.h"
#include "imageio/GpuTextureOptions.h"
#include "imageio/PngWriter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// What a row writer writes: the image's size, pixel format and density, as a whole QImage
// of it would carry them.
struct RowLayout {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;

    static RowLayout of(const QImage &image);
};

// Encodes an image from top to bottom a band of rows at a time into a device: the same bytes
// as writing the whole image at once, whatever the bands. PNG, TIFF, TGA, BMP and uncompressed
// DDS and KTX2 without mipmaps are written so; ImageFileWriter writes whole images through here too.
class RowWriter
{
public:
    virtual ~RowWriter();

    // Why an image cannot go to `path` band by band with `gpu`, in a few words ("a BC7 DDS");
    // empty if it can.
    static QString wholeOnly(const QString &path, const GpuTextureOptions &gpu);
    // Starts an image of `layout` in the format `path`'s suffix names, onto `device`.
    static Result start(const QString &path, QIODevice *device, const RowLayout &layout,
                        PngWriter::Compression compression, const GpuTextureOptions &gpu,
                        std::unique_ptr<RowWriter> *writer);

    // The rows a band should hold to keep the cores busy and the memory small; any band
    // height gives the same bytes.
    virtual int bandRows() const = 0;
    // The next rows, an image of the layout's width and format; bands go top to bottom.
    virtual Result write(const QImage &rows) = 0;
    // Writes what is left once every row has been given.
    virtual Result finish() = 0;
};
