#pragma once

#include "base/Result.h"
#include "imageio/ExrReader.h"
#include "pack/PackRequest.h"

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
    // What a file's slot says of it, set before the file is decoded: the range a
    // floating-point file is mapped by, and its header's description if read already.
    void setSource(const SlotSource &source);
    // The decoded image; a failure names the file and the fault.
    Result load(const QString &file, QImage *image);
    // One file read now, for a front end that names the file its own way: the failure is the
    // reader's reason alone, or that there is no such file.
    static Result read(const QString &file, QImage *image, const FloatRange &range = {});

private:
    struct Decoded {
        QImage image;
        Result result;
    };

    static Result checkFile(const QString &file);
    static Decoded decode(const QString &file, const SlotSource &source);

    QHash<QString, Decoded> m_decoded;
    QHash<QString, SlotSource> m_sources;
};
