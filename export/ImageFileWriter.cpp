#include "ImageFileWriter.h"

#include "ImageFormatPlugins.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace {

QByteArray formatOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower().toLatin1();
}

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

bool ImageFileWriter::hasWriterFor(const QString &path)
{
    ImageFormatPlugins::ensureRegistered();
    const QByteArray format = formatOf(path);
    return !format.isEmpty() && QImageWriter::supportedImageFormats().contains(format);
}

bool ImageFileWriter::write(const QString &path, const QImage &image, QString *reason)
{
    if (image.isNull())
        return fail(reason, QStringLiteral("there is no image to write"));
    if (!hasWriterFor(path))
        return fail(reason, QStringLiteral("no writer for this file type"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(reason, file.errorString());
    QImageWriter writer(&file, formatOf(path));
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(reason, writer.errorString());
    }
    return file.commit() || fail(reason, file.errorString());
}
