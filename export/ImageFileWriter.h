#pragma once

#include "PngWriter.h"

#include <QImage>
#include <QString>

// Writes an image in the format its file name's suffix names, through a temporary file
// beside the target: the previous file is replaced only once the whole image is written.
// PNG goes through our parallel writer, every other format through the toolkit's.
class ImageFileWriter
{
public:
    ImageFileWriter() = delete;

    // Whether `path`'s suffix names a format there is a writer for.
    static bool hasWriterFor(const QString &path);
    // On failure `reason` (if given) says why, in a few words.
    static bool write(const QString &path, const QImage &image, QString *reason = nullptr,
                      PngWriter::Compression compression = PngWriter::Compression::Default);
};
