#include "export/ExportService.h"

#include "base/Result.h"
#include "export/BusyCursor.h"
#include "export/FileDialogs.h"
#include "imageio/OutputFormats.h"
#include "pack/Packer.h"

#include <QCoreApplication>

namespace {

// What a Result becomes in the designed signatures: a cancel is false with an untouched,
// empty message; a failure gives the message and the writer's own reason.
bool report(const Result &result, const char *message, QString *errorMessage, QString *reason)
{
    if (result.failed()) {
        if (errorMessage)
            *errorMessage = QCoreApplication::translate("QObject", message);
        if (reason)
            *reason = result.reason();
    }
    return result.ok();
}

Result choosePath(QWidget *parent, QString *path)
{
    *path = ExportService::chooseExportPath(parent);
    return path->isEmpty() ? Result::cancelled() : Result();
}

Result writeImage(const QString &path, const QImage &image)
{
    const BusyCursor busy;
    return Packer::write(path, image);
}

} // namespace

bool ExportService::exportImage(QWidget *parent, const QImage &image, QString *errorMessage,
                                QString *exportedPath, QString *reason)
{
    QString path;
    if (const Result chosen = choosePath(parent, &path); !chosen)
        return report(chosen, "", errorMessage, reason);
    if (!overwriteImage(path, image, errorMessage, reason))
        return false;
    FileDialogs::rememberExportFolder(path);
    if (exportedPath)
        *exportedPath = path;
    return true;
}

QString ExportService::chooseExportPath(QWidget *parent)
{
    return FileDialogs::saveImage(parent, QCoreApplication::translate("QObject", "Export packed texture"),
                                  OutputFormats::dialogFilters());
}

bool ExportService::overwriteImage(const QString &path, const QImage &image, QString *errorMessage,
                                   QString *reason)
{
    if (path.isEmpty())
        return report(Result::failure(QString()), "There is no previous export path.", errorMessage, reason);
    return report(writeImage(path, image), "The image could not be saved.", errorMessage, reason);
}
