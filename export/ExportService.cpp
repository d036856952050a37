#include "ExportService.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace {

// Writes through a temporary file in the target's folder, so the previous file is
// only replaced once the whole image has been written.
bool writeImageAtomically(const QString &path, const QImage &image)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (image.isNull() || format.isEmpty()
        || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void reportFailure(QString *errorMessage, const char *text)
{
    if (errorMessage)
        *errorMessage = QCoreApplication::translate("QObject", text);
}

} // namespace

bool ExportService::exportImage(QWidget *parent, const QImage &image, QString *errorMessage,
                                QString *exportedPath)
{
    const QString path = QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("QObject", "Export packed texture"), QString(),
        QCoreApplication::translate("QObject", "PNG Image (*.png);;TGA Image (*.tga);;BMP Image (*.bmp)"));
    if (path.isEmpty())
        return false;
    if (!overwriteImage(path, image, errorMessage))
        return false;
    if (exportedPath)
        *exportedPath = path;
    return true;
}

bool ExportService::overwriteImage(const QString &path, const QImage &image, QString *errorMessage)
{
    if (path.isEmpty()) {
        reportFailure(errorMessage, "There is no previous export path.");
        return false;
    }
    if (!writeImageAtomically(path, image)) {
        reportFailure(errorMessage, "The image could not be saved.");
        return false;
    }
    return true;
}
