#pragma once

#include "base/Progress.h"
#include "base/Result.h"
#include "imageio/ImageFormat.h"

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

    // Whether the format's pixels carry alpha (a colour-mapped format's depend on its table:
    // such images are converted before they are written band by band).
    bool hasAlpha() const;
    // 16 for the formats of four 16-bit components (Format_RGBX64, Format_RGBA64), else 8:
    // the depth a GPU texture of them is encoded at.
    int depth() const;
};

// Encodes an image from top to bottom a band of rows at a time into a device: the same bytes
// as writing the whole image at once, whatever the bands. Every format of the table with a row
// writer (PNG, TIFF, TGA, BMP, and DDS and KTX2 uncompressed without mipmaps) is written so;
// ImageFileWriter writes whole images through here too.
class RowWriter
{
public:
    virtual ~RowWriter();

    // Why an image of `depth` bits per channel cannot go to `path` band by band with
    // `options`, in a few words ("a BC7 texture"); empty if it can.
    static QString wholeOnly(const QString &path, const WriteOptions &options, int depth = 8);
    // Starts an image of `layout` in the format `path`'s suffix names, onto `device`, its
    // writer given its own part of `options`.
    // `progress` hears how far the encoding got: PNG by strips, the other formats by rows;
    // once it says stop, write() and finish() end cancelled and what was written is to be
    // discarded. TGA and BMP, stored bottom-up, seek on the device unless the whole image
    // comes as one band.
    static Result start(const QString &path, QIODevice *device, const RowLayout &layout, const WriteOptions &options,
                        std::unique_ptr<RowWriter> *writer, const Progress &progress = {});

    // The rows a band should hold to keep the cores busy and the memory small; any band
    // height gives the same bytes.
    virtual int bandRows() const = 0;
    // The next rows, an image of the layout's width and format; bands go top to bottom.
    virtual Result write(const QImage &rows) = 0;
    // Writes what is left once every row has been given.
    virtual Result finish() = 0;

    // `image` as bands of it can carry it: an image whose pixels index a colour table becomes
    // direct colour, as a band carries no table; null when memory runs out.
    static QImage directColour(const QImage &image);
    // Writes all of `image`, of the layout started, in bands of bandRows() that share its
    // pixels, then finishes.
    Result writeImage(const QImage &image);
};
