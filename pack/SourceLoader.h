#pragma once

#include "base/Result.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

// Decodes the source files of one job, each file once however many slots read it.
class SourceLoader
{
public:
    // Decodes the files not decoded yet at the same time, one thread each, so that
    // later loads of them only look the result up.
    void decodeAll(const QStringList &files);
    // The decoded image; a failure names the file and the fault.
    Result load(const QString &file, QImage *image);

private:
    struct Decoded {
        QImage image;
        Result result;
    };

    static Decoded decode(const QString &file);

    QHash<QString, Decoded> m_decoded;
};
