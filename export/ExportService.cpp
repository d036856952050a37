/*
 * Takes an image from the save dialog to the disk: exportImage() gets a path and goes through
 * overwriteImage() to writeImage(), which runs the packer's writer on a worker thread under a busy
 * cursor. The two bool functions reduce the Result to a fixed text, while callers of writeImage()
 * get it whole.
 */
#include "export/ExportService.h"

#include "export/BackgroundWrite.h"
#include "export/BusyCursor.h"
#include "export/FileDialogs.h"
#include "imageio/OutputFormats.h"
#include "pack/Packer.h"

#include <QCoreApplication>

namespace {

QString noExportPath()
{
    return QCoreApplication::translate("QObject", "There is no previous export path.");
}

} // namespace

bool ExportService::exportImage(QWidget *parent, const QImage &image, QString *errorMessage, QString *exportedPath)
{
    QString path;
    if (!chooseExportPath(parent, &path))
        return false;
    if (!overwriteImage(path, image, errorMessage))
        return false;
    // Reached only after a finished write, so a failed or cancelled export does not change where
    // the next save dialog starts.
    FileDialogs::rememberExportFolder(path);
    if (exportedPath)
        *exportedPath = path;
    return true;
}

bool ExportService::overwriteImage(const QString &path, const QImage &image, QString *errorMessage)
{
    const Result written = writeImage(path, image);
    if (written.failed() && errorMessage) {
        *errorMessage = path.isEmpty() ? noExportPath()
                                       : QCoreApplication::translate("QObject", "The image could not be saved.");
    }
    return written.ok();
}

Result ExportService::chooseExportPath(QWidget *parent, QString *path)
{
    *path = FileDialogs::saveImage(parent, QCoreApplication::translate("QObject", "Export packed texture"),
                                   OutputFormats::dialogFilters());
    return path->isEmpty() ? Result::cancelled() : Result();
}

Result ExportService::writeImage(const QString &path, const QImage &image,
                                 const std::function<void(int percent)> &shown, const GpuTextureOptions &gpu)
{
    if (path.isEmpty())
        return Result::failure(noExportPath());
    const BusyCursor busy;
    // Capturing by reference holds because run() returns only after the write has ended, so path,
    // image and gpu outlive the worker's use of them.
    return BackgroundWrite::run(
        [&](const Progress &progress) {
            return Packer::write(path, image, PngWriter::Compression::Default, nullptr, progress, gpu);
        },
        shown);
}
