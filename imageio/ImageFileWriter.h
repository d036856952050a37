#pragma once

#include "imageio/PngWriter.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class QSaveFile;

// Writes an image in the format its file name's suffix names, through a temporary file
// beside the target: the previous file is replaced only once the whole image is written.
// PNG goes through our parallel writer, TIFF through libtiff, BMP with alpha through ours,
// every other format through the toolkit's.
class ImageFileWriter
{
public:
    ImageFileWriter() = delete;

    // Whether `path`'s suffix names a format there is a writer for.
    static bool hasWriterFor(const QString &path);
    // Whether `path`'s format holds 16 bits per channel (PNG and TIFF; TGA and BMP hold 8).
    static bool holdsSixteenBits(const QString &path);
    // A failure says why in the writer's own few words.
    static Result write(const QString &path, const QImage &image,
                        PngWriter::Compression compression = PngWriter::Compression::Default);

    struct Output {
        QString path;
        QImage image;
    };
    // Writes every image to its temporary file first and replaces the targets only once all
    // are written, so a failure leaves every old file as it was. On failure `failedPath`
    // (if given) names the file concerned.
    static Result writeAll(const QList<Output> &outputs, PngWriter::Compression compression, QString *failedPath);

private:
    // The image encoded into a temporary file beside its target, not yet committed; null
    // on failure, with `result` saying why.
    static std::unique_ptr<QSaveFile> writeTemporary(const Output &output, PngWriter::Compression compression,
                                                     Result *result);
};
