#pragma once

#include "base/Result.h"
#include "imageio/FloatPlanes.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// Reads OpenEXR images (half or float; one channel, Y, or R, G, B, with or without A) and
// maps them onto 16 bits as FloatPlanes does. The header's attributes are walked before
// OpenEXR sees them: one that claims more bytes than the file holds, a data window over the
// size bound, or more tiles than the file could hold the offsets of refuses the file, so that
// nothing a header claims is allocated blindly.
namespace ExrReader {

inline constexpr const char *kMappingKey = FloatPlanes::kMappingKey;

bool isExr(const QString &name);
// Whether the next bytes are the OpenEXR magic number; consumes nothing.
bool canDecode(QIODevice *device);
// The data window's size and the channels decoded, without decoding; an invalid size if the
// header cannot be read.
struct Header {
    QSize size;
    int channels = 0;
};
Header header(QIODevice *device);
// Decodes into `image`; a failure says why, naming `name` where OpenEXR names the file.
Result read(QIODevice *device, const QString &name, const FloatRange &range, QImage *image);

// The image's rows as read() gives them, a few scanlines decoded at a time, by a range set.
class Rows
{
public:
    Rows();
    ~Rows();
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    // Opens the image where the device stands, naming `name` where OpenEXR names the file.
    Result open(QIODevice *device, const QString &name, const FloatRange &range);
    QSize size() const;
    QImage::Format format() const;
    // The next rows into `band`, an image of the image's width.
    Result read(QImage *band);
    // The mapping read() puts in the text kMappingKey, once every row is read.
    QString mapping() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ExrReader
