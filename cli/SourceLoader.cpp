/*
 * Answers from its cache first, then tells a missing path, a non-file and an unreadable image
 * apart before storing a decoded one. The key is the path as spelled, and failures are not stored,
 * so they are checked again.
 */
#include "SourceLoader.h"

#include "SourceImageReader.h"

#include <QFileInfo>

QImage SourceLoader::load(const QString &file, QString *error)
{
    const auto known = m_images.constFind(file);
    if (known != m_images.constEnd())
        return *known;
    const QFileInfo info(file);
    if (!info.exists()) {
        *error = QStringLiteral("'%1': no such file").arg(file);
        return QImage();
    }
    if (!info.isFile()) {
        *error = QStringLiteral("'%1': not a file").arg(file);
        return QImage();
    }
    const QImage image = SourceImageReader::read(file);
    if (image.isNull()) {
        *error = QStringLiteral("'%1': not an image Vantrel can read").arg(file);
        return QImage();
    }
    m_images.insert(file, image);
    return image;
}
