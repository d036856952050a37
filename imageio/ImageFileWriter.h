#pragma once

#include "base/GuardedFile.h"
#include "base/Progress.h"
#include "base/Result.h"
#include "base/WriteGuard.h"
#include "gputex/GpuTextureOptions.h"
#include "imageio/PngWriter.h"
#include "imageio/RowWriter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// Writes an image in the format its file name's suffix names, through a GuardedFile beside
// the target: the previous file is replaced only once the whole image is written, and only
// where the run's WriteGuard allows.
// The formats of the table go through their row writers (RowWriter) a band at a time, or
// through their own encoder whole where they are written whole; every other format through
// the toolkit's writers whole.
// A writable file in a folder where no temporary file can be made is written in place, and
// only when it can be made whole: the image is encoded first, the free space checked, the
// written size verified, and the old content put back if the write fails anyway.
class ImageFileWriter
{
public:
    ImageFileWriter() = delete;

    // Whether `path`'s suffix names a format there is a writer for.
    static bool hasWriterFor(const QString &path);
    // Whether `path`'s format holds 16 bits per channel, as its row in the table says (PNG,
    // TIFF, and DDS and KTX2 uncompressed; TGA and BMP hold 8).
    static bool holdsSixteenBits(const QString &path);
    // A failure says why in the writer's own few words. `inPlace` (if given) says whether
    // the file was written in place. `progress` hears how far the encoding got: PNG by
    // strips, TIFF, TGA and BMP by rows, the toolkit's formats at start and end; cancelled,
    // it leaves no file and the old one as it was.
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

    // Fills `rows` with the image's next `count` rows from row `first`, top to bottom.
    using RowSource = std::function<Result(int first, int count, QImage *rows)>;
    struct RowOutput {
        QString path;
        RowLayout layout;
        RowSource source;
    };
    // Writes an image of `output.layout` as writeAll() writes one output, asking `source`
    // for bands of the row writer's bandRows() rows, so that only a band is held at a
    // time; a format RowWriter::wholeOnly() names is asked for all its rows at once and
    // written whole (a .dds or .ktx2 encoded as `gpu` says). A failure of `source` leaves
    // no file and the old one as it was, and is returned as it is.
    static Result writeRows(const RowOutput &output, PngWriter::Compression compression, const WriteGuard &guard,
                            Written *written, const Progress &progress = {}, const GpuTextureOptions &gpu = {});

private:
    // Encodes a file's bytes onto a device.
    using Encode = std::function<Result(QIODevice &device)>;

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

    static Result prepare(const QString &path, const Encode &encode, const WriteGuard &guard, Prepared *prepared);
    // Replaces every target by what was prepared for it, or none.
    static Result commitAll(std::vector<Prepared> &prepared, QString *failedPath, QList<Written> *written);
    static Encode encodingOf(const Output &output, PngWriter::Compression compression, const Progress &progress);
    static Encode encodingOf(const RowOutput &output, PngWriter::Compression compression, const Progress &progress,
                             const GpuTextureOptions &gpu);
    static Result writeInPlace(Prepared &prepared);
    static void restore(const Prepared &prepared);
};
