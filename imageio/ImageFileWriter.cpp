#include "imageio/ImageFileWriter.h"

#include "imageio/BmpWriter.h"
#include "imageio/GpuTextureOptions.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/TgaHandler.h"
#include "imageio/TiffWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageWriter>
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

// The formats encoded in one go, by our BMP writer or the toolkit's writers.
Result encodeWhole(const QByteArray &format, QIODevice &file, const QImage &image)
{
    // The toolkit's BMP writer drops alpha; ours keeps it. Opaque BMP stays 24-bit.
    if (format == "bmp" && image.hasAlphaChannel())
        return BmpWriter::writeWithAlpha(&file, image);
    if (format == "tga" && (image.width() > TgaHandler::kMaxSide || image.height() > TgaHandler::kMaxSide))
        return Result::failure(QStringLiteral("TGA cannot hold a width or height over %1").arg(TgaHandler::kMaxSide));
    QImageWriter writer(&file, format);
    return writer.write(image) ? Result() : Result::failure(writer.errorString());
}

// A cancel while a format is encoded in one go is heard when it ends, before the file is kept.
Result encodeWholeTold(const QByteArray &format, QIODevice &file, const QImage &image, const Progress &progress)
{
    if (progress && !progress(0, 1))
        return Result::cancelled();
    if (const Result encoded = encodeWhole(format, file, image); !encoded)
        return encoded;
    return progress && !progress(1, 1) ? Result::cancelled() : Result();
}

Result encodeAs(const QByteArray &format, QIODevice &file, const QImage &image, PngWriter::Compression compression,
                const Progress &progress)
{
    if (format == "png")
        return PngWriter::write(&file, image, compression, progress);
    if (isTiff(format))
        return TiffWriter::write(&file, image, compression, progress);
    return encodeWholeTold(format, file, image, progress);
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

Result ImageFileWriter::write(const QString &path, const QImage &image, PngWriter::Compression compression, bool *inPlace,
                              const Progress &progress)
{
    QList<Written> written;
    const Result done = writeAll({{path, image}}, compression, WriteGuard(), nullptr, &written, progress);
    if (inPlace)
        *inPlace = done && written.constFirst().inPlace;
    return done;
}

Result ImageFileWriter::writeAll(const QList<Output> &outputs, PngWriter::Compression compression,
                                 const WriteGuard &guard, QString *failedPath, QList<Written> *written,
                                 const Progress &progress)
{
    QList<Written> done;
    // Uncommitted files are discarded with their temporary files when they go out of scope.
    std::vector<Prepared> prepared(size_t(outputs.size()));
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (failedPath)
            *failedPath = outputs[i].path;
        if (const Result ready = prepare(outputs[i], compression, guard, progress, &prepared[size_t(i)]); !ready)
            return ready;
    }
    // In-place writes go first, as they are the ones that may still fail; a failure puts
    // back what the earlier ones replaced.
    for (size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i].temporary)
            continue;
        if (failedPath)
            *failedPath = prepared[i].path;
        if (const Result replaced = writeInPlace(prepared[i]); !replaced) {
            for (size_t earlier = 0; earlier < i; ++earlier) {
                if (!prepared[earlier].temporary)
                    restore(prepared[earlier]);
            }
            return replaced;
        }
        done.append({{prepared[i].path, prepared[i].encoded.size(),
                      QCryptographicHash::hash(prepared[i].encoded, QCryptographicHash::Sha256).toHex()},
                     true});
    }
    for (Prepared &each : prepared) {
        if (failedPath)
            *failedPath = each.path;
        if (!each.temporary)
            continue;
        Written committed;
        if (const Result replaced = each.temporary->commit(&committed.file); !replaced)
            return replaced;
        done.append(committed);
    }
    if (written)
        *written = done;
    return Result();
}

Result ImageFileWriter::prepare(const Output &output, PngWriter::Compression compression, const WriteGuard &guard,
                                const Progress &progress, Prepared *prepared)
{
    if (output.image.isNull() && output.encoded.isEmpty())
        return Result::failure(QStringLiteral("there is no image to write"));
    if (output.encoded.isEmpty() && !hasWriterFor(output.path))
        return Result::failure(QStringLiteral("no writer for this file type"));
    prepared->path = output.path;
    auto file = std::make_unique<GuardedFile>(output.path, guard, GuardedFile::Kind::Output);
    if (const Result begun = file->begin(); !begun) {
        if (!file->canWriteInPlace())
            return begun;
        prepared->target = file->target();
        prepared->guarded = std::move(file);
        QBuffer buffer(&prepared->encoded);
        buffer.open(QIODevice::WriteOnly);
        return encodeOutput(output, buffer, compression, progress);
    }
    if (const Result encoded = encodeOutput(output, *file, compression, progress); !encoded)
        return encoded.failed() ? Result::failure(file->failureReason(encoded.reason())) : encoded;
    prepared->temporary = std::move(file);
    return Result();
}

Result ImageFileWriter::writeEncoded(const QString &path, const QByteArray &bytes, bool *inPlace)
{
    QList<Written> written;
    const Result done = writeAll({{path, QImage(), bytes}}, PngWriter::Compression::Default, WriteGuard(), nullptr, &written);
    if (inPlace)
        *inPlace = done && written.constFirst().inPlace;
    return done;
}

Result ImageFileWriter::encodeOutput(const Output &output, QIODevice &device, PngWriter::Compression compression,
                                     const Progress &progress)
{
    if (output.encoded.isEmpty())
        return encodeAs(formatOf(output.path), device, output.image, compression, progress);
    return device.write(output.encoded) == output.encoded.size() ? Result() : Result::failure(device.errorString());
}

Result ImageFileWriter::writeInPlace(Prepared &prepared)
{
    // Checked again just before: the file may have been replaced since it was prepared.
    if (const Result allowed = prepared.guarded->check(); !allowed)
        return allowed;
    QFile file(prepared.target);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return inPlaceFailure(file.errorString());
    prepared.previous = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return inPlaceFailure(file.errorString());
    // Rewriting a file may take new blocks (copy-on-write file systems take all of them), so
    // the whole new size must be free first.
    const qint64 available = QStorageInfo(QFileInfo(prepared.target).absolutePath()).bytesAvailable();
    if (available >= 0 && available < prepared.encoded.size())
        return inPlaceFailure(QStringLiteral("No space left on device: %1 bytes needed, %2 free")
                                  .arg(prepared.encoded.size())
                                  .arg(available));
    const bool written = file.seek(0) && file.write(prepared.encoded) == prepared.encoded.size()
                         && file.resize(prepared.encoded.size()) && file.flush();
    const QString why = file.errorString();
    file.close();
    if (written && QFileInfo(prepared.target).size() == prepared.encoded.size())
        return Result();
    restore(prepared);
    return inPlaceFailure(written ? QStringLiteral("the written file has the wrong size") : why);
}

void ImageFileWriter::restore(const Prepared &prepared)
{
    QFile file(prepared.target);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        file.write(prepared.previous);
        file.resize(prepared.previous.size());
    }
}
