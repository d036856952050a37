#pragma once

#include <QImage>
#include <QString>

class QWidget;

// Puts a finished image on disk through the packer's writer. The format follows the file
// name's suffix. A false result with an untouched, empty error text means the user
// cancelled. On a failed write `reason` (if given) holds the writer's own words.
class ExportService
{
public:
    ExportService() = delete;

    static bool exportImage(QWidget *parent, const QImage &image, QString *errorMessage,
                            QString *exportedPath, QString *reason = nullptr);
    // The export dialog alone: the file chosen, or empty if the user cancelled. For an image
    // that depends on the format chosen, written with overwriteImage() then.
    static QString chooseExportPath(QWidget *parent);
    static bool overwriteImage(const QString &path, const QImage &image, QString *errorMessage,
                               QString *reason = nullptr);
};
