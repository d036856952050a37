/*
 * Picks an encoder by the file name's suffix and lets it write to a QSaveFile, which replaces the
 * target only on commit. fail() stores the reason and returns false in one expression, so a
 * failing step can return it directly.
 */
#include "ImageFileWriter.h"

#include "ImageFormatPlugins.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace {

QByteArray formatOf(const QString &path)
{
    // Only the last suffix counts: "Rock.Final.PNG" gives "png", and a name without a suffix gives
    // an empty array, which hasWriterFor() refuses.
    return QFileInfo(path).suffix().toLower().toLatin1();
}

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

bool encode(QSaveFile &file, const QImage &image, PngWriter::Compression compression, QString *reason)
{
    // QSaveFile::fileName() is the target's name and not the temporary file's, so the suffix is
    // still the one in the caller's path.
    const QByteArray format = formatOf(file.fileName());
    if (format == "png")
        return PngWriter::write(&file, image, compression, reason);
    QImageWriter writer(&file, format);
    return writer.write(image) || fail(reason, writer.errorString());
}

} // namespace

bool ImageFileWriter::hasWriterFor(const QString &path)
{
    ImageFormatPlugins::ensureRegistered();
    const QByteArray format = formatOf(path);
    return !format.isEmpty() && QImageWriter::supportedImageFormats().contains(format);
}

bool ImageFileWriter::write(const QString &path, const QImage &image, QString *reason,
                            PngWriter::Compression compression)
{
    if (image.isNull())
        return fail(reason, QStringLiteral("there is no image to write"));
    if (!hasWriterFor(path))
        return fail(reason, QStringLiteral("no writer for this file type"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(reason, file.errorString());
    if (!encode(file, image, compression, reason)) {
        file.cancelWriting();
        return false;
    }
    return file.commit() || fail(reason, file.errorString());
}
