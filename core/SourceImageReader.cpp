#include "SourceImageReader.h"

#include "ImageFormatPlugins.h"
#include "TgaDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The toolkit's own TGA plug-in is found before ours for ".tga" files, and it refuses
// grayscale, colour-mapped and run-length files, so TGA goes to our decoder directly.
bool isTga(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("tga"), Qt::CaseInsensitive) == 0;
}

QImage readTga(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? TgaDecoder::decode(&file) : QImage();
}

// The toolkit's default limit (256 MB) refuses ordinary 8192 x 8192 textures. Set
// once, so readers on several threads never write it while others read it.
void raiseAllocationLimit()
{
    static const bool raised = [] {
        QImageReader::setAllocationLimit(SourceImageReader::kAllocationLimitMB);
        return true;
    }();
    Q_UNUSED(raised);
}

} // namespace

QImage SourceImageReader::read(const QString &path)
{
    raiseAllocationLimit();
    ImageFormatPlugins::ensureRegistered();
    if (isTga(path))
        return readTga(path);
    QImageReader reader(path);
    return reader.read();
}
