#include "imageio/ImageFileWriter.h"

#include "imageio/BmpWriter.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/TgaHandler.h"
#include "imageio/TiffWriter.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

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

Result encodeAs(const QByteArray &format, QSaveFile &file, const QImage &image, PngWriter::Compression compression)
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

Result encode(QSaveFile &file, const QImage &image, PngWriter::Compression compression)
{
    const Result encoded = encodeAs(formatOf(file.fileName()), file, image, compression);
    return encoded ? encoded : Result::failure(systemReason(file, encoded.reason()));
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
    return format == "png" || isTiff(format);
}

Result ImageFileWriter::write(const QString &path, const QImage &image, PngWriter::Compression compression)
{
    return writeAll({{path, image}}, compression, nullptr);
}

Result ImageFileWriter::writeAll(const QList<Output> &outputs, PngWriter::Compression compression, QString *failedPath)
{
    // Uncommitted files are discarded with their temporary files when they go out of scope.
    std::vector<std::unique_ptr<QSaveFile>> written;
    for (const Output &output : outputs) {
        if (failedPath)
            *failedPath = output.path;
        Result result;
        std::unique_ptr<QSaveFile> file = writeTemporary(output, compression, &result);
        if (!file)
            return result;
        written.push_back(std::move(file));
    }
    for (size_t i = 0; i < written.size(); ++i) {
        if (failedPath)
            *failedPath = outputs[qsizetype(i)].path;
        if (!written[i]->commit())
            return Result::failure(saveError(*written[i], QFileInfo(outputs[qsizetype(i)].path)));
    }
    return Result();
}

std::unique_ptr<QSaveFile> ImageFileWriter::writeTemporary(const Output &output, PngWriter::Compression compression,
                                                           Result *result)
{
    const auto refuse = [result](const QString &text) {
        *result = Result::failure(text);
        return std::unique_ptr<QSaveFile>();
    };
    if (output.image.isNull())
        return refuse(QStringLiteral("there is no image to write"));
    if (!hasWriterFor(output.path))
        return refuse(QStringLiteral("no writer for this file type"));
    const QFileInfo target(output.path);
    if (!isReplaceable(target))
        return refuse(QStringLiteral("'%1' is not a regular file; only regular files are replaced").arg(output.path));
    // A link keeps pointing where it did: its target is what gets replaced. A writable file
    // in a folder where no temporary file can be made is written in place.
    auto file = std::make_unique<QSaveFile>(output.path);
    file->setDirectWriteFallback(true);
    if (!file->open(QIODevice::WriteOnly))
        return refuse(saveError(*file, target));
    if (const Result encoded = encode(*file, output.image, compression); !encoded)
        return refuse(encoded.reason());
    // Everything reaches the disk before any file is committed, and a full disk is reported
    // in its own words (a failure first seen by commit() loses them).
    if (!file->flush())
        return refuse(file->errorString());
    return file;
}
