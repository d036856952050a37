#pragma once

#include "base/GuardedFile.h"
#include "base/Progress.h"
#include "base/Result.h"
#include "base/WriteGuard.h"
#include "imageio/PngWriter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// Writes an image in the format its file name's suffix names, through a GuardedFile beside
// the target: the previous file is replaced only once the whole image is written, and only
// where the run's WriteGuard allows.
// PNG goes through our parallel writer, TIFF through libtiff, BMP with alpha through ours,
// every other format through the toolkit's.
// A writable file in a folder where no temporary file can be made is written in place, and
// only when it can be made whole: the image is encoded first, the free space checked, the
// written size verified, and the old content put back if the write fails anyway.
class ImageFileWriter
{
public:
    ImageFileWriter() = delete;

    // Whether `path`'s suffix names a format there is a writer for.
    static bool hasWriterFor(const QString &path);
    // Whether `path`'s format holds 16 bits per channel (PNG, TIFF, and DDS and KTX2
    // uncompressed; TGA and BMP hold 8).
    static bool holdsSixteenBits(const QString &path);
    // A failure says why in the writer's own few words. `inPlace` (if given) says whether
    // the file was written in place. `progress` hears how far the encoding got: PNG by
    // strips, TIFF by rows, other formats at start and end; cancelled, it leaves no file and
    // the old one as it was.
    static Result write(const QString &path, const QImage &image,
                        PngWriter::Compression compression = PngWriter::Compression::Default,
                        bool *inPlace = nullptr, const Progress &progress = {});

    // Writes bytes already encoded (a .dds or .ktx2 texture) as write() writes an image.
    static Result writeEncoded(const QString &path, const QByteArray &bytes, bool *inPlace = nullptr);

    struct Output {
        QString path;
        QImage image;
        QByteArray encoded = {}; // not empty: the file's bytes, already encoded (a GPU texture)
    };
    // One file written: its bytes as hashed while they were written, and whether it was
    // written in place.
    struct Written {
        CommittedFile file;
        bool inPlace = false;
    };
    // Writes every image to its temporary file first and replaces the targets only once all
    // are written, so a failure leaves every old file as it was; none is written where
    // `guard` refuses it. On failure `failedPath` (if given) names the file concerned.
    // `written` (if given) receives each file written. `progress` hears of each file's
    // encoding in turn, as write() tells it, and may cancel them all.
    static Result writeAll(const QList<Output> &outputs, PngWriter::Compression compression, const WriteGuard &guard,
                           QString *failedPath, QList<Written> *written = nullptr, const Progress &progress = {});

private:
    // One output made ready: encoded into a temporary file beside its target, or, where no
    // temporary file can be made, into memory to be written in place.
    struct Prepared {
        QString path;
        std::unique_ptr<GuardedFile> temporary;
        std::unique_ptr<GuardedFile> guarded; // without a temporary file: its checks
        QString target; // without a temporary file: the file written in place
        QByteArray encoded; // without a temporary file: what goes in place
        QByteArray previous; // the content the in-place write replaced
    };

    static Result prepare(const Output &output, PngWriter::Compression compression, const WriteGuard &guard,
                          const Progress &progress, Prepared *prepared);
    static Result encodeOutput(const Output &output, QIODevice &device, PngWriter::Compression compression,
                               const Progress &progress);
    static Result writeInPlace(Prepared &prepared);
    static void restore(const Prepared &prepared);
};
