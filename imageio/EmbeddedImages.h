#pragma once

#include "base/Result.h"

#include <QList>
#include <QSize>
#include <QString>

class QIODevice;

// Icon containers (ICO, CUR, ICNS) hold whole images, PNG among them, behind a directory that
// claims their sizes; the embedded image is decoded at whatever size its own header says. This
// reads those headers without decoding anything, so that what decoding would allocate is known
// and a directory that understates it is refused.
namespace EmbeddedImages {

// Where an embedded PNG lies in its container, and what to call it.
struct Png {
    QString name; // "ICO image 2"
    qint64 at;
    qint64 length;
};

struct Survey {
    QSize largest; // the largest width and height any embedded header gives; invalid if none
    Result directory; // failed where an embedded image is larger than its directory claims
    QList<Png> pngs;
};

// The container is known by its first bytes; other formats hold no embedded images and give
// an empty survey. The device is left where it was.
Survey survey(QIODevice *device, qint64 start);

} // namespace EmbeddedImages
