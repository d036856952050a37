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

QImage readTga(const QString &path, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return QImage();
    }
    const QImage image = TgaDecoder::decode(&file);
    if (image.isNull())
        *reason = QStringLiteral("Not a TGA image Vantrel can read, or a damaged one");
    return image;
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

QImage SourceImageReader::read(const QString &path, QString *reason)
{
    raiseAllocationLimit();
    ImageFormatPlugins::ensureRegistered();
    QString why;
    QImage image;
    if (isTga(path)) {
        image = readTga(path, &why);
    } else {
        QImageReader reader(path);
        image = reader.read();
        why = reader.errorString();
    }
    if (image.isNull() && reason)
        *reason = why;
    return image;
}
