#pragma once

#include "base/Result.h"
#include "gputex/GpuTextureOptions.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// Puts a finished image on disk through the packer's writer. The format follows the file
// name's suffix. Every operation is done, failed with the reason for the user (the writer's
// own words where it refused), or cancelled when the user closed the dialog.
class ExportService
{
public:
    ExportService() = delete;

    // The export dialog, then the write; `exportedPath` (if given) gets the file written.
    static Result exportImage(QWidget *parent, const QImage &image, QString *exportedPath = nullptr);
    // The export dialog alone, for an image that depends on the format chosen (written with
    // overwriteImage() then): cancelled if the user closed it, else `path` is the file chosen.
    static Result chooseExportPath(QWidget *parent, QString *path);
    // Writes `image` to `path` on a worker thread while the window goes on drawing; `shown`
    // (if given) hears the percent encoded each time it changes. Esc cancels the write, which
    // then leaves no file and the old one as it was. A .dds or .ktx2 is encoded as `gpu` says.
    static Result overwriteImage(const QString &path, const QImage &image,
                                 const std::function<void(int percent)> &shown = {},
                                 const GpuTextureOptions &gpu = GpuTextureOptions());
};
