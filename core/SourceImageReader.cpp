#include "SourceImageReader.h"

#include <QImageReader>

QImage SourceImageReader::read(const QString &path)
{
    // The toolkit's default limit (256 MB) refuses ordinary 8192 x 8192 textures.
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    QImageReader reader(path);
    return reader.read();
}
