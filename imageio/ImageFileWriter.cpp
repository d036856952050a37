#include "imageio/ImageFileWriter.h"

#include "imageio/BmpWriter.h"
#include "imageio/GpuTextureOptions.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/TgaHandler.h"
#include "imageio/TiffWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStorageInfo>

#include <vector>

namespace {

QByteArray formatOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower().toLatin1();
}

bool isTiff(const QByteArray &format)
{
    return format == "tif" || format == "tiff";
}

Result encodeAs(const QByteArray &format, QIODevice &file, const QImage &image, PngWriter::Compression compression)
{
    if (format == "png")
        return PngWriter::write(&file, image, compression);
    if (isTiff(format))
        return TiffWriter::write(&file, image, compression);
    // The toolkit's BMP writer drops alpha; ours keeps it. Opaque BMP stays 24-bit.
    if (format == "bmp" && image.hasAlphaChannel())
        return BmpWriter::writeWithAlpha(&file, image);
    if (format == "tga" && (image.width() > TgaHandler::kMaxSide || image.height() > TgaHandler::kMaxSide))
        return Result::failure(QStringLiteral("TGA cannot hold a width or height over %1").arg(TgaHandler::kMaxSide));
    QImageWriter writer(&file, format);
    return writer.write(image) ? Result() : Result::failure(writer.errorString());
}

// A write that a full disk cuts short returns fewer bytes and sets no error, so encoders
// can only say they failed. One more write to the temporary file, which is discarded
// anyway, makes the system name the cause.
QString systemReason(QSaveFile &file, const QString &encoderReason)
{
    if (file.error() == QFileDevice::NoError && file.write("", 1) == 1)
        file.flush();
    return file.error() != QFileDevice::NoError ? file.errorString() : encoderReason;
}


// Replacing a file goes through a temporary name, the target's plus seven characters; a
// name near the system's limit leaves no room for them, which the toolkit reports as an
// unknown error.
QString saveError(const QSaveFile &file, const QFileInfo &target)
{
    constexpr int kNameMax = 255;
    if (QFile::encodeName(target.fileName()).size() + 7 > kNameMax)
        return QStringLiteral("File name too long");
    return file.errorString();
}

// Only regular files are replaced: a device, a FIFO, a socket or a folder at the path,
// directly or through a link, is not ours to overwrite.
bool isReplaceable(const QFileInfo &target)
{
    return !target.exists() || target.isFile();
}

// The one case where a file is written in place: it is ours to write, but its folder will not
// take a temporary file.
bool needsInPlaceWrite(const QFileInfo &target)
{
    return target.isFile() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable();
}

Result inPlaceFailure(const QString &reason)
{
    return Result::failure(
        QStringLiteral("%1 (written in place: no temporary file can be made in its folder; the old file is kept)").arg(reason));
}

} // namespace

bool ImageFileWriter::hasWriterFor(const QString &path)
{
    ImageFormatPlugins::ensureRegistered();
    const QByteArray format = formatOf(path);
    return !format.isEmpty() && (isTiff(format) || QImageWriter::supportedImageFormats().contains(format));
}

bool ImageFileWriter::holdsSixteenBits(const QString &path)
{
    const QByteArray format = formatOf(path);
    return format == "png" || isTiff(format) || GpuTextureOptions::isGpuPath(path);
}

Result ImageFileWriter::write(const QString &path, const QImage &image, PngWriter::Compression compression, bool *inPlace)
{
    QStringList writtenInPlace;
    const Result written = writeAll({{path, image}}, compression, nullptr, &writtenInPlace);
    if (inPlace)
        *inPlace = !writtenInPlace.isEmpty();
    return written;
}

Result ImageFileWriter::writeAll(const QList<Output> &outputs, PngWriter::Compression compression, QString *failedPath,
                                 QStringList *inPlace)
{
    // Uncommitted files are discarded with their temporary files when they go out of scope.
    std::vector<Prepared> prepared(size_t(outputs.size()));
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (failedPath)
            *failedPath = outputs[i].path;
        if (const Result ready = prepare(outputs[i], compression, &prepared[size_t(i)]); !ready)
            return ready;
    }
    // In-place writes go first, as they are the ones that may still fail; a failure puts
    // back what the earlier ones replaced.
    for (size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i].temporary)
            continue;
        if (failedPath)
            *failedPath = prepared[i].path;
        if (const Result written = writeInPlace(prepared[i]); !written) {
            for (size_t earlier = 0; earlier < i; ++earlier) {
                if (!prepared[earlier].temporary)
                    restore(prepared[earlier]);
            }
            return written;
        }
        if (inPlace)
            inPlace->append(prepared[i].path);
    }
    for (Prepared &each : prepared) {
        if (failedPath)
            *failedPath = each.path;
        if (each.temporary && !each.temporary->commit())
            return Result::failure(saveError(*each.temporary, QFileInfo(each.path)));
    }
    return Result();
}

Result ImageFileWriter::prepare(const Output &output, PngWriter::Compression compression, Prepared *prepared)
{
    if (output.image.isNull() && output.encoded.isEmpty())
        return Result::failure(QStringLiteral("there is no image to write"));
    if (output.encoded.isEmpty() && !hasWriterFor(output.path))
        return Result::failure(QStringLiteral("no writer for this file type"));
    const QFileInfo target(output.path);
    if (!isReplaceable(target))
        return Result::failure(QStringLiteral("'%1' is not a regular file; only regular files are replaced").arg(output.path));
    prepared->path = output.path;
    // A link keeps pointing where it did: its target is what gets replaced.
    auto file = std::make_unique<QSaveFile>(output.path);
    if (!file->open(QIODevice::WriteOnly)) {
        if (!needsInPlaceWrite(target))
            return Result::failure(saveError(*file, target));
        QBuffer buffer(&prepared->encoded);
        buffer.open(QIODevice::WriteOnly);
        return encodeOutput(output, buffer, compression);
    }
    if (const Result encoded = encodeOutput(output, *file, compression); !encoded)
        return Result::failure(systemReason(*file, encoded.reason()));
    // Everything reaches the disk before any file is committed, and a full disk is reported
    // in its own words (a failure first seen by commit() loses them).
    if (!file->flush())
        return Result::failure(file->errorString());
    prepared->temporary = std::move(file);
    return Result();
}

Result ImageFileWriter::writeEncoded(const QString &path, const QByteArray &bytes, bool *inPlace)
{
    QStringList writtenInPlace;
    const Result written = writeAll({{path, QImage(), bytes}}, PngWriter::Compression::Default, nullptr, &writtenInPlace);
    if (inPlace)
        *inPlace = !writtenInPlace.isEmpty();
    return written;
}

Result ImageFileWriter::encodeOutput(const Output &output, QIODevice &device, PngWriter::Compression compression)
{
    if (output.encoded.isEmpty())
        return encodeAs(formatOf(output.path), device, output.image, compression);
    return device.write(output.encoded) == output.encoded.size() ? Result() : Result::failure(device.errorString());
}

Result ImageFileWriter::writeInPlace(Prepared &prepared)
{
    QFile file(prepared.path);
    if (!file.open(QIODevice::ReadWrite))
        return inPlaceFailure(file.errorString());
    prepared.previous = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return inPlaceFailure(file.errorString());
    // Rewriting a file may take new blocks (copy-on-write file systems take all of them), so
    // the whole new size must be free first.
    const qint64 available = QStorageInfo(QFileInfo(prepared.path).absolutePath()).bytesAvailable();
    if (available >= 0 && available < prepared.encoded.size())
        return inPlaceFailure(QStringLiteral("No space left on device: %1 bytes needed, %2 free")
                                  .arg(prepared.encoded.size())
                                  .arg(available));
    const bool written = file.seek(0) && file.write(prepared.encoded) == prepared.encoded.size()
                         && file.resize(prepared.encoded.size()) && file.flush();
    const QString why = file.errorString();
    file.close();
    if (written && QFileInfo(prepared.path).size() == prepared.encoded.size())
        return Result();
    restore(prepared);
    return inPlaceFailure(written ? QStringLiteral("the written file has the wrong size") : why);
}

void ImageFileWriter::restore(const Prepared &prepared)
{
    QFile file(prepared.path);
    if (file.open(QIODevice::ReadWrite)) {
        file.write(prepared.previous);
        file.resize(prepared.previous.size());
    }
}
