#include "export/ExportService.h"

#include "export/BusyCursor.h"
#include "export/FileDialogs.h"
#include "imageio/ImageFileWriter.h"

#include <QCoreApplication>

namespace {

void reportFailure(QString *errorMessage, const char *text)
{
    if (errorMessage)
        *errorMessage = QCoreApplication::translate("QObject", text);
}

} // namespace

bool ExportService::exportImage(QWidget *parent, const QImage &image, QString *errorMessage,
                                QString *exportedPath, QString *reason)
{
    const QString path = chooseExportPath(parent);
    if (path.isEmpty())
        return false;
    if (!overwriteImage(path, image, errorMessage, reason))
        return false;
    if (exportedPath)
        *exportedPath = path;
    return true;
}

QString ExportService::chooseExportPath(QWidget *parent)
{
    return FileDialogs::saveImage(
        parent, QCoreApplication::translate("QObject", "Export packed texture"),
        QCoreApplication::translate("QObject", "PNG Image (*.png);;TGA Image (*.tga);;BMP Image (*.bmp)"));
}

bool ExportService::overwriteImage(const QString &path, const QImage &image, QString *errorMessage,
                                   QString *reason)
{
    if (path.isEmpty()) {
        reportFailure(errorMessage, "There is no previous export path.");
        return false;
    }
    const BusyCursor busy;
    if (!ImageFileWriter::write(path, image, reason)) {
        reportFailure(errorMessage, "The image could not be saved.");
        return false;
    }
    return true;
}
