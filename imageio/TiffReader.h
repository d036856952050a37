#pragma once

#include "base/Result.h"
#include "imageio/FloatPlanes.h"

#include <QSize>
#include <QImage>
#include <QString>

#include <memory>

class QIODevice;

// Reads the first image of a TIFF file through libtiff: strips or tiles, samples contiguous
// or in separate planes; gray, gray with alpha, RGB and RGBA at 8 or 16 bits (Format_Grayscale8
// or 16, Format_RGB32, Format_ARGB32, Format_RGBX64 or Format_RGBA64, premultiplied where the file's
// alpha is associated), a colour table at 8 bits (Format_Indexed8) or 16 (Format_RGBX64);
// 32-bit and 16-bit floating point mapped onto 16 bits as FloatPlanes does. Other photometric
// interpretations and gray or colour tables under 8 bits go through libtiff's RGBA reader at
// 8 bits; any other layout is refused by name. Every size is checked against the size bound
// and the memory budget before anything is allocated, and every pixel is written from the
// file: a strip or tile libtiff cannot decode refuses the file in libtiff's words.
namespace TiffReader {

// Whether the next bytes are a TIFF or BigTIFF signature; consumes nothing.
bool canDecode(QIODevice *device);

// What the first directory promises: its size and the bytes decoding it takes, or why it is
// refused.
struct Header {
    QSize size;
    qint64 decodedBytes = 0;
    bool floatingPoint = false; // its samples are mapped onto 16 bits as FloatPlanes does
    bool wholeImageOnly = false; // read by libtiff's RGBA reader, which takes the whole image
    QString refusal;
};
// `name` is the file's, for libtiff's messages.
Header header(QIODevice *device, const QString &name);

// Fills `image` only on success.
Result read(QIODevice *device, const QString &name, const FloatRange &range, QImage *image);

// The first image's rows as read() gives them, a strip or a row of tiles decoded at a time:
// every layout but those of libtiff's RGBA reader, floating point only with a range set.
class Rows
{
public:
    Rows();
    ~Rows();
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    // Opens the image where the device stands; `name` is the file's, for libtiff's messages.
    Result open(QIODevice *device, const QString &name, const FloatRange &range);
    QSize size() const;
    QImage::Format format() const;
    // The next rows into `band`, an image of format() and the image's width.
    Result read(QImage *band);
    // A floating-point image's mapping, as read() puts it in the text kMappingKey, once every
    // row is read; empty for integer samples.
    QString mapping() const;

private:
    Result readBlock(int top);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace TiffReader
