#pragma once

#include <QHash>
#include <QImage>
#include <QString>

// Decodes the source files of one job, each file once however many slots read it.
class SourceLoader
{
public:
    // The decoded image, or a null image with `error` naming the file and the fault.
    QImage load(const QString &file, QString *error);

private:
    QHash<QString, QImage> m_images;
};
