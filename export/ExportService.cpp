#include "export/ExportService.h"

#include "export/BackgroundWrite.h"
#include "export/BusyCursor.h"
#include "export/FileDialogs.h"
#include "imageio/OutputFormats.h"
#include "pack/Packer.h"

#include <QCoreApplication>

Result ExportService::exportImage(QWidget *parent, const QImage &image, QString *exportedPath)
{
    QString path;
    if (const Result chosen = chooseExportPath(parent, &path); !chosen)
        return chosen;
    if (const Result written = overwriteImage(path, image); !written)
        return written;
    FileDialogs::rememberExportFolder(path);
    if (exportedPath)
        *exportedPath = path;
    return Result();
}

Result ExportService::chooseExportPath(QWidget *parent, QString *path)
{
    *path = FileDialogs::saveImage(parent, QCoreApplication::translate("QObject", "Export packed texture"),
                                   OutputFormats::dialogFilters());
    return path->isEmpty() ? Result::cancelled() : Result();
}

Result ExportService::overwriteImage(const QString &path, const QImage &image,
                                     const std::function<void(int percent)> &shown, const GpuTextureOptions &gpu)
{
    if (path.isEmpty())
        return Result::failure(QCoreApplication::translate("QObject", "There is no previous export path."));
    const BusyCursor busy;
    return BackgroundWrite::run(
        [&](const Progress &progress) {
            return Packer::write(path, image, PngWriter::Compression::Default, nullptr, progress, gpu);
        },
        shown);
}
