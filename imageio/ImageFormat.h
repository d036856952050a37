#pragma once

#include "base/Progress.h"
#include "base/Result.h"
#include "gputex/GpuContainer.h"
#include "gputex/GpuTextureOptions.h"
#include "imageio/FloatPlanes.h"
#include "imageio/PngWriter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFile;
class QIODevice;
class RowReader;
class RowWriter;
struct RowLayout;
struct SourceDescription;

// What a write is asked for. Each format's writer takes its own part: PNG and TIFF the deflate
// effort, DDS and KTX2 the GPU texture options; the others none.
struct WriteOptions {
    PngWriter::Compression compression = PngWriter::Compression::Default;
    GpuTextureOptions gpu;
};

// One image format as Vantrel reads and writes it, declared once in the format's own file and
// registered by one row of ImageFormats. A function left null is a thing the format does not
// do: a format without `read` is read by the toolkit, one without `depths` is not written.
struct ImageFormat {
    // As dialogs and messages name it: "PNG".
    QString name;
    // Lower case; the first is the one --format, presets and the save dialog use.
    QStringList suffixes;

    // Reading. Tried in the table's order, lower `precedence` first: a format known by its
    // name alone (TGA) goes after those known by their bytes.
    int precedence = 0;
    // Whether the file (the device at its start, `name` its file name) is this format's.
    bool (*identifies)(QIODevice *device, const QString &name) = nullptr;
    // Fills in what the header says, without decoding; the device is left where it was.
    void (*describe)(QIODevice *device, const QString &name, SourceDescription *description) = nullptr;
    Result (*read)(QIODevice *device, const QString &name, const SourceDescription &description,
                   const FloatRange &range, QImage *image) = nullptr;
    // Opens the file for reading a band of rows at a time; null: read whole, as `readWhole` says.
    Result (*openRows)(std::unique_ptr<QFile> file, const FloatRange &range, std::unique_ptr<RowReader> *reader) = nullptr;
    QString readWhole;
    // For a format the toolkit reads: whether the file holds what its header promises, as the
    // toolkit's reader hands back a cut file as if it were whole.
    Result (*truncation)(QIODevice *device, qint64 start, const QSize &claimed) = nullptr;

    // Writing. The bit depths a channel is written at; empty for a format only read.
    QList<int> depths;
    // Starts a writer taking a band of rows at a time.
    Result (*startRows)(QIODevice *device, const RowLayout &layout, const WriteOptions &options,
                        const Progress &progress, std::unique_ptr<RowWriter> *writer) = nullptr;
    // Why an image of `depth` bits with `options` is written whole, in a few words ("a BC7
    // texture"); empty where startRows takes it. Null: never whole.
    QString (*writtenWhole)(const WriteOptions &options, int depth) = nullptr;
    // The whole file's bytes, for what writtenWhole names.
    Result (*encode)(const QImage &image, const WriteOptions &options, QByteArray *bytes) = nullptr;
    // What the options cannot do for an output of `depth` bits at `path`.
    Result (*checkOptions)(const QString &path, const WriteOptions &options, int depth) = nullptr;
    // The bytes writing a texture of `size` takes at its peak, beside the packed texture.
    qint64 (*workingBytes)(const QSize &size, int depth, const WriteOptions &options) = nullptr;
    // A GPU texture container, which takes the GPU texture options: DDS or KTX2.
    std::optional<GpuContainer::Kind> gpuContainer;
    // Split writes its one-channel planes in it (PNG, TIFF).
    bool holdsPlanes = false;
    // Offered by the window's save dialog, in the table's order.
    bool savedFromWindow = false;

    bool isWritten() const { return !depths.isEmpty(); }
    bool holds(int depth) const { return depths.contains(depth); }
};
