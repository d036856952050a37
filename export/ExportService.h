#pragma once

#include "base/Result.h"
#include "gputex/GpuTextureOptions.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// Puts a finished image on disk through the packer's writer. The format follows the file
// name's suffix.
//
// exportImage() and overwriteImage() are the service's fixed interface, for the window and for
// any program that embeds it: a bool, and a failure text in the optional `errorMessage`; false
// with the text left empty means the user cancelled. chooseExportPath() and writeImage() are the
// same two steps as a Result, with the writer's own reason, the write's progress and the GPU
// texture options, for a caller that tells its user more.
class ExportService
{
public:
    ExportService() = delete;

    // The export dialog, then overwriteImage() to the file chosen; `exportedPath` (if given) gets
    // the full path chosen, and is left alone unless the file was written.
    static bool exportImage(QWidget *parent, const QImage &image, QString *errorMessage, QString *exportedPath);
    // Writes `image` to `path`, replacing any file there without asking. On failure
    // `errorMessage` (if given) gets "There is no previous export path." for an empty path, else
    // "The image could not be saved.".
    static bool overwriteImage(const QString &path, const QImage &image, QString *errorMessage);

    // The export dialog alone, for an image that depends on the format chosen (written with
    // writeImage() then): cancelled if the user closed it, else `path` is the file chosen.
    static Result chooseExportPath(QWidget *parent, QString *path);
    // Writes `image` to `path` on a worker thread while the window goes on drawing; `shown`
    // (if given) hears the percent encoded each time it changes. Esc cancels the write, which
    // then leaves no file and the old one as it was. A .dds or .ktx2 is encoded as `gpu` says.
    static Result writeImage(const QString &path, const QImage &image,
                             const std::function<void(int percent)> &shown = {},
                             const GpuTextureOptions &gpu = GpuTextureOptions());
};
