/*
 * Writes images to files in two phases: every output is encoded first, and only then are the
 * targets replaced. Each output becomes an Encode function, which prepare() runs into a temporary
 * file or, where none can be begun but the target can be written in place, into memory;
 * commitAll() then puts the results in place. write() and writeEncoded() are forms of writeAll()
 * for one output, while writeRows() pulls its rows from a source. RowWriter::wholeOnly() decides
 * whether a format is encoded whole or in bands.
 */
#include "imageio/ImageFileWriter.h"

#include "imageio/ImageFormatPlugins.h"
#include "imageio/ImageFormats.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageWriter>
#include <QStorageInfo>

#include <algorithm>

namespace {

Result writeBytes(QIODevice &device, const QByteArray &bytes)
{
    // A short write counts as a failure too.
    return device.write(bytes) == bytes.size() ? Result() : Result::failure(device.errorString());
}

// A format written whole: by its own encoder where the table has one (a GPU texture), else by
// the toolkit's writer; a cancel is heard when it ends, before the file is kept.
Result encodeWholeTold(const QString &path, QIODevice &file, const QImage &image, const WriteOptions &options,
                       const Progress &progress)
{
    // Progress has only two steps here, 0 of 1 and 1 of 1, as the encoders called below are given
    // no callback. One that returns false cancels; an empty one is skipped.
    if (progress && !progress(0, 1))
        return Result::cancelled();
    if (const ImageFormat *format = ImageFormats::ofPath(path); format && format->encode) {
        QByteArray bytes;
        if (const Result encoded = format->encode(image, options, &bytes); !encoded)
            return encoded;
        if (const Result written = writeBytes(file, bytes); !written)
            return written;
    } else {
        // The format is named from the path's suffix, because the device may be a memory buffer,
        // which has no file name to tell it.
        QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
        if (!writer.write(image))
            return Result::failure(writer.errorString());
    }
    // A cancel here comes after the bytes are written, but still in time: prepare() passes it on
    // and nothing is committed.
    return progress && !progress(1, 1) ? Result::cancelled() : Result();
}

// A format written whole, from all the rows of `output` at once.
Result encodeAllRows(const ImageFileWriter::RowOutput &output, QIODevice &device, const Progress &progress,
                     const WriteOptions &options)
{
    QImage image;
    if (const Result read = output.source(0, output.layout.size.height(), &image); !read)
        return read;
    // The layout's resolution is applied only if both axes have one; otherwise the image keeps its
    // own.
    if (output.layout.dotsPerMeterX > 0 && output.layout.dotsPerMeterY > 0) {
        image.setDotsPerMeterX(output.layout.dotsPerMeterX);
        image.setDotsPerMeterY(output.layout.dotsPerMeterY);
    }
    return encodeWholeTold(output.path, device, image, options, progress);
}

Result inPlaceFailure(const QString &reason)
{
    return Result::failure(
        QStringLiteral("%1 (written in place: no temporary file can be made in its folder; the old file is kept)").arg(reason));
}

} // namespace

bool ImageFileWriter::hasWriterFor(const QString &path)
{
    if (const ImageFormat *format = ImageFormats::ofPath(path); format && format->isWritten())
        return true;
    // The plugins must be registered before the toolkit is asked, or their formats would be
    // missing from its list.
    ImageFormatPlugins::ensureRegistered();
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix);
}

bool ImageFileWriter::holdsSixteenBits(const QString &path)
{
    const ImageFormat *format = ImageFormats::ofPath(path);
    return format && format->holds(16);
}

Result ImageFileWriter::write(const QString &path, const QImage &image, PngWriter::Compression compression, bool *inPlace,
                              const Progress &progress)
{
    QList<Written> written;
    const Result done = writeAll({{path, image}}, compression, WriteGuard(), nullptr, &written, progress);
    // The order of the test matters: the list is filled only on success, so its first element may
    // be read only then.
    if (inPlace)
        *inPlace = done && written.constFirst().inPlace;
    return done;
}

// No target is replaced until every output has been encoded, so a failure or a cancel in the loop
// leaves all the old files as they were. `failedPath` is set before each step and so names the
// output at hand when one fails.
Result ImageFileWriter::writeAll(const QList<Output> &outputs, PngWriter::Compression compression,
                                 const WriteGuard &guard, QString *failedPath, QList<Written> *written,
                                 const Progress &progress)
{
    // Uncommitted files are discarded with their temporary files when they go out of scope.
    std::vector<Prepared> prepared(size_t(outputs.size()));
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (failedPath)
            *failedPath = outputs[i].path;
        if (outputs[i].image.isNull() && outputs[i].encoded.isEmpty())
            return Result::failure(QStringLiteral("there is no image to write"));
        // Bytes that are already encoded need no writer, so they may go to a path of any suffix.
        if (outputs[i].encoded.isEmpty() && !hasWriterFor(outputs[i].path))
            return Result::failure(QStringLiteral("no writer for this file type"));
        const Encode encode = encodingOf(outputs[i], compression, progress);
        if (const Result ready = prepare(outputs[i].path, encode, guard, &prepared[size_t(i)]); !ready)
            return ready;
    }
    return commitAll(prepared, failedPath, written);
}

Result ImageFileWriter::writeRows(const RowOutput &output, PngWriter::Compression compression, const WriteGuard &guard,
                                  Written *written, const Progress &progress, const GpuTextureOptions &gpu)
{
    if (output.layout.size.isEmpty() || !output.source)
        return Result::failure(QStringLiteral("there is no image to write"));
    if (!hasWriterFor(output.path))
        return Result::failure(QStringLiteral("no writer for this file type"));
    std::vector<Prepared> prepared(1);
    // The Encode refers to this call's arguments instead of copying them; that holds because
    // prepare() runs it before it returns and does not keep it.
    if (const Result ready = prepare(output.path, encodingOf(output, compression, progress, gpu), guard, &prepared[0]);
        !ready)
        return ready;
    QList<Written> done;
    if (const Result committed = commitAll(prepared, nullptr, &done); !committed)
        return committed;
    if (written)
        *written = done.constFirst();
    return Result();
}

// Replaces the targets of outputs already prepared, in two passes. `written` follows the passes,
// not the order given: of A, B and C with only B in place, it lists B, A, C.
Result ImageFileWriter::commitAll(std::vector<Prepared> &prepared, QString *failedPath, QList<Written> *written)
{
    QList<Written> done;
    // In-place writes go first, as they are the ones that may still fail; a failure puts
    // back what the earlier ones replaced.
    for (size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i].temporary)
            continue;
        if (failedPath)
            *failedPath = prepared[i].path;
        if (const Result replaced = writeInPlace(prepared[i]); !replaced) {
            // Only the earlier ones are put back here; writeInPlace() has already dealt with its
            // own target.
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

// Leaves the output in one of two states, which commitAll() tells apart by `temporary`: set, the
// encoded bytes are in a temporary file; null, they are in `encoded`, and `guarded` is kept for
// the check just before the target is overwritten.
Result ImageFileWriter::prepare(const QString &path, const Encode &encode, const WriteGuard &guard, Prepared *prepared)
{
    prepared->path = path;
    auto file = std::make_unique<GuardedFile>(path, guard, GuardedFile::Kind::Output);
    if (const Result begun = file->begin(); !begun) {
        if (!file->canWriteInPlace())
            return begun;
        prepared->target = file->target();
        prepared->guarded = std::move(file);
        QBuffer buffer(&prepared->encoded);
        buffer.open(QIODevice::WriteOnly);
        // Encoding into memory first means that a failing encoder has not touched the old file.
        return encode(buffer);
    }
    // Only a real failure gets the file's own reason; a cancel passes through unchanged, so that
    // the caller can still tell it apart.
    if (const Result encoded = encode(*file); !encoded)
        return encoded.failed() ? Result::failure(file->failureReason(encoded.reason())) : encoded;
    prepared->temporary = std::move(file);
    return Result();
}

Result ImageFileWriter::writeEncoded(const QString &path, const QByteArray &bytes, bool *inPlace)
{
    QList<Written> written;
    // The null image is accepted because `encoded` is set; if `bytes` is empty as well, writeAll()
    // refuses the output.
    const Result done = writeAll({{path, QImage(), bytes}}, PngWriter::Compression::Default, WriteGuard(), nullptr, &written);
    if (inPlace)
        *inPlace = done && written.constFirst().inPlace;
    return done;
}

// Tries the cheapest way first: bytes already encoded are copied, a format that cannot go out in
// bands is encoded whole, and the rest goes through a RowWriter. The function refers to `output`
// and `progress`, which must outlive it.
ImageFileWriter::Encode ImageFileWriter::encodingOf(const Output &output, PngWriter::Compression compression,
                                                    const Progress &progress)
{
    return [&output, compression, &progress](QIODevice &device) -> Result {
        if (!output.encoded.isEmpty())
            return writeBytes(device, output.encoded);
        const WriteOptions options{compression, GpuTextureOptions()};
        if (!RowWriter::wholeOnly(output.path, options).isEmpty())
            return encodeWholeTold(output.path, device, output.image, options, progress);
        const QImage image = RowWriter::directColour(output.image);
        if (image.isNull())
            return Result::failure(QStringLiteral("not enough memory to write a %1 x %2 image")
                                       .arg(output.image.width())
                                       .arg(output.image.height()));
        std::unique_ptr<RowWriter> writer;
        // The layout is that of the converted image, as those are the rows the writer will get.
        if (const Result started = RowWriter::start(output.path, &device, RowLayout::of(image), options, &writer, progress);
            !started)
            return started;
        return writer->writeImage(image);
    };
}

ImageFileWriter::Encode ImageFileWriter::encodingOf(const RowOutput &output, PngWriter::Compression compression,
                                                    const Progress &progress, const GpuTextureOptions &gpu)
{
    return [&output, compression, &progress, &gpu](QIODevice &device) -> Result {
        const WriteOptions options{compression, gpu};
        // The depth counts too: the same GPU options may mean an encoding at one depth and none at
        // the other.
        if (!RowWriter::wholeOnly(output.path, options, output.layout.depth()).isEmpty())
            return encodeAllRows(output, device, progress, options);
        std::unique_ptr<RowWriter> writer;
        if (const Result started = RowWriter::start(output.path, &device, output.layout, options, &writer, progress);
            !started)
            return started;
        const int height = output.layout.size.height();
        // At least one row, or the loop would not advance. With 1000 rows and bands of 300, the
        // source is asked for 300 rows three times and then for the last 100.
        const int band = std::max(1, writer->bandRows());
        for (int first = 0; first < height; first += band) {
            const int count = std::min(band, height - first);
            QImage rows;
            if (const Result read = output.source(first, count, &rows); !read)
                return read;
            // A wrong count would shift all the rows that follow. It also catches a null image,
            // whose height is 0.
            if (rows.height() != count)
                return Result::failure(QStringLiteral("%1 rows were given where %2 were asked").arg(rows.height()).arg(count));
            if (const Result wrote = writer->write(rows); !wrote)
                return wrote;
        }
        return writer->finish();
    };
}

// Overwrites the target itself, so the old content is read into `previous` before a byte changes.
// Failures up to the space check leave the file untouched; later ones restore it.
Result ImageFileWriter::writeInPlace(Prepared &prepared)
{
    // Checked again just before: the file may have been replaced since it was prepared.
    if (const Result allowed = prepared.guarded->check(); !allowed)
        return allowed;
    QFile file(prepared.target);
    // ReadWrite opens without truncating, which the read below depends on, and ExistingOnly keeps
    // a vanished target from being created anew.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return inPlaceFailure(file.errorString());
    prepared.previous = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return inPlaceFailure(file.errorString());
    // Rewriting a file may take new blocks (copy-on-write file systems take all of them), so
    // the whole new size must be free first.
    const qint64 available = QStorageInfo(QFileInfo(prepared.target).absolutePath()).bytesAvailable();
    // A negative number means that the free space is unknown; the write is then tried anyway.
    if (available >= 0 && available < prepared.encoded.size())
        return inPlaceFailure(QStringLiteral("No space left on device: %1 bytes needed, %2 free")
                                  .arg(prepared.encoded.size())
                                  .arg(available));
    // Reading left the position at the end, hence the seek. The resize cuts off the old tail where
    // the new content is shorter: 300 bytes over 500 would otherwise leave 200 old ones. The chain
    // stops at the first step that fails.
    const bool written = file.seek(0) && file.write(prepared.encoded) == prepared.encoded.size()
                         && file.resize(prepared.encoded.size()) && file.flush();
    // Fetched before close(), which resets the error text.
    const QString why = file.errorString();
    file.close();
    if (written && QFileInfo(prepared.target).size() == prepared.encoded.size())
        return Result();
    restore(prepared);
    return inPlaceFailure(written ? QStringLiteral("the written file has the wrong size") : why);
}

// Needs `previous` as writeInPlace() read it, so it is called only for targets that got that far.
// The resize drops what a longer new content left behind the old end.
void ImageFileWriter::restore(const Prepared &prepared)
{
    QFile file(prepared.target);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        file.write(prepared.previous);
        file.resize(prepared.previous.size());
    }
}
