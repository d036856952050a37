#include "ExportService.h"

#include "BusyCursor.h"
#include "ImageFileWriter.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {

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
    const BusyCursor busy;
    if (!ImageFileWriter::write(path, image)) {
        reportFailure(errorMessage, "The image could not be saved.");
        return false;
    }
    return true;
}
