#include "pack/StripPacker.h"

#include "base/MemoryBudget.h"
#include "base/Parallel.h"
#include "core/StripComposer.h"
#include "core/TextureProcessor.h"
#include "imageio/RowReader.h"
#include "imageio/RowWriter.h"
#include "imageio/SourceImageReader.h"
#include "pack/Packer.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// The rows of the texture the memory estimate counts a band at: the writers' bands stay
// within it (a few hundred kilobytes a strip, a strip or two per core).
constexpr qint64 kAssumedBandBytes = 8 * 1024 * 1024;

// One source file, read from top to bottom: the rows of it the current band reads.
struct SourceWindow {
    QString file;
    SourceDescription description;
    FloatRange range;
    std::unique_ptr<RowReader> reader;
    QImage rows; // the file's rows [top, top + rows.height())
    int top = 0;
};

int assumedBandRows(const QSize &output, int depth)
{
    const qint64 rowBytes = std::max<qint64>(1, MemoryBudget::packBytes(QSize(output.width(), 1), depth));
    return int(std::clamp<qint64>(kAssumedBandBytes / rowBytes, 1, output.height()));
}

// The distinct files a request reads, in slot order, each with its slot's description and range.
std::vector<SourceWindow> filesOf(const PackRequest &request)
{
    std::vector<SourceWindow> files;
    for (const SlotSource &source : request.sources) {
        if (!source.needsDecoding())
            continue;
        if (std::none_of(files.cbegin(), files.cend(), [&](const SourceWindow &each) { return each.file == source.file; }))
            files.push_back({source.file, source.described(), source.range, nullptr, QImage(), 0});
    }
    return files;
}

SourceWindow *windowOf(std::vector<SourceWindow> &files, const QString &file)
{
    for (SourceWindow &each : files) {
        if (each.file == file)
            return &each;
    }
    return nullptr;
}

// A reader's failure as a whole read of the file says it: memory that ran out keeps the
// file's name, anything else says the file cannot be read.
Result namedFailure(const QString &file, const Result &read)
{
    return read.prefixed(SourceImageReader::ranOutOfMemory(read)
                             ? QStringLiteral("'%1': ").arg(file)
                             : QStringLiteral("'%1': not an image Vantrel can read: ").arg(file));
}

Result openAll(std::vector<SourceWindow> &files)
{
    for (SourceWindow &each : files) {
        if (const Result opened = RowReader::open(each.file, each.description, each.range, &each.reader); !opened)
            return namedFailure(each.file, opened);
    }
    return Result();
}

// Moves a file's window on to its rows [first, last): rows above `first` are dropped, the
// rows below the window read.
Result advance(SourceWindow &window, int first, int last)
{
    const int kept = std::max(0, window.top + window.rows.height() - first);
    const int fresh = last - window.reader->rowsRead();
    QImage rows(window.reader->size().width(), last - first, window.reader->format());
    if (rows.isNull())
        return Result::failure(QStringLiteral("not enough memory"));
    const qsizetype rowBytes = rows.bytesPerLine();
    for (int row = 0; row < kept; ++row)
        std::copy_n(window.rows.constScanLine(first - window.top + row), rowBytes, rows.scanLine(row));
    if (fresh > 0) {
        QImage read;
        if (const Result done = window.reader->read(fresh, &read); !done)
            return done;
        for (int row = 0; row < fresh; ++row)
            std::copy_n(read.constScanLine(row), rowBytes, rows.scanLine(kept + row));
    }
    window.rows = rows;
    window.top = first;
    return Result();
}

// The slots as the whole pack fills them, each file's slot holding a one-row stand-in until
// its window is read.
std::array<ChannelState, 4> slotsOf(const PackRequest &request)
{
    std::array<ChannelState, 4> channelSlots;
    for (int index = 0; index < 4; ++index) {
        ChannelState &slot = channelSlots[size_t(index)];
        slot = ChannelState(TextureChannel(index));
        slot.inverted = request.inverted[size_t(index)];
        request.sources[size_t(index)].fillSlot(&slot, QImage(), request.depth);
    }
    return channelSlots;
}

// The texture's rows [first, first + count): each file's window moved on (the files read at
// the same time, one thread each), then the band composed from the windows.
Result packedBand(const PackRequest &request, const QSize &output, std::vector<SourceWindow> &files,
                  std::array<ChannelState, 4> &channelSlots, int first, int count, QImage *rows)
{
    std::vector<Result> read(files.size());
    Parallel::forEachIndex(int(files.size()), int(files.size()), [&](int index) {
        SourceWindow &window = files[size_t(index)];
        const auto [top, bottom] = StripComposer::sourceRows(window.reader->size(), output, first, first + count);
        read[size_t(index)] = advance(window, top, bottom);
    });
    for (size_t index = 0; index < files.size(); ++index) {
        if (!read[index])
            return namedFailure(files[index].file, read[index]);
    }
    std::array<StripComposer::Window, 4> windows;
    for (int index = 0; index < 4; ++index) {
        ChannelState &slot = channelSlots[size_t(index)];
        windows[size_t(index)].state = &slot;
        const SlotSource &source = request.sources[size_t(index)];
        if (!source.needsDecoding()) {
            // A constant's one pixel, or nothing: the whole image is its window.
            windows[size_t(index)].sourceSize = slot.image.size();
            continue;
        }
        const SourceWindow *window = windowOf(files, source.file);
        slot.image = window->rows;
        windows[size_t(index)].sourceSize = window->reader->size();
        windows[size_t(index)].top = window->top;
    }
    *rows = StripComposer::packedRows(windows, output, request.useAlpha, request.depth, first, count);
    if (rows->isNull())
        return Result::failure(PackPlan::notEnoughMemory(output));
    return Result();
}

// What Packer::pack() notes of the sources: each one not square, then each file's depth.
QStringList notesOf(const PackRequest &request, const std::vector<SourceWindow> &files, const QSize &output)
{
    QStringList sizes;
    QStringList depths;
    for (const SlotSource &source : request.sources) {
        if (!source.needsDecoding())
            continue;
        const SourceWindow &window = *std::find_if(files.cbegin(), files.cend(),
                                                   [&](const SourceWindow &each) { return each.file == source.file; });
        // A row stands for the image: the notes read its size, format and mapping alone.
        QImage likeSource = window.rows.copy(0, 0, window.rows.width(), 1);
        const QString mappingKey = QString::fromLatin1(ExrReader::kMappingKey);
        likeSource.setText(mappingKey, window.reader->text(mappingKey));
        const QSize size = window.reader->size();
        if (size.width() != size.height())
            sizes.append(Packer::nonSquareNote(source.file, size, output));
        depths.append(Packer::mappingNote(source.file, likeSource));
        depths.append(Packer::roundingNote(source.file, likeSource, request.depth));
    }
    depths.removeAll(QString());
    QStringList notes = sizes + depths;
    notes.removeDuplicates();
    return notes;
}

} // namespace

QString StripPacker::wholeOnly(const PackRequest &request, const QSize &output)
{
    if (const QString writer = RowWriter::wholeOnly(request.output, WriteOptions{request.compression, request.gpu}, request.depth); !writer.isEmpty())
        return writer;
    for (const SlotSource &source : request.sources) {
        if (source.isInMemory())
            return QStringLiteral("an image in memory");
        if (!source.needsDecoding())
            continue;
        const SourceDescription description = source.described();
        if (const QString reader = RowReader::wholeOnly(description, source.range); !reader.isEmpty())
            return QStringLiteral("'%1' is %2").arg(source.file, reader);
        if (!StripComposer::streams(description.size, output, request.depth))
            return QStringLiteral("'%1' is scaled as a whole").arg(source.file);
    }
    return QString();
}

qint64 StripPacker::neededBytes(const PackRequest &request, const QSize &output)
{
    const int band = assumedBandRows(output, request.depth);
    // The band composed and the band being encoded, each with its planes.
    qint64 bytes = 2 * MemoryBudget::packBytes(QSize(output.width(), band), request.depth);
    for (const SourceWindow &file : filesOf(request)) {
        const QSize size = file.description.size;
        const auto [top, bottom] = StripComposer::sourceRows(size, output, 0, band);
        const qint64 rowBytes = file.description.decodedBytes / std::max(1, size.height());
        // The window, and the rows read into it; two rows more for a band that starts mid-row.
        bytes += 2 * (bottom - top + 2) * rowBytes;
    }
    return bytes;
}

Result StripPacker::write(const PackRequest &request, const QSize &output, const WriteGuard &guard,
                          ImageFileWriter::Written *written, QStringList *notes)
{
    std::vector<SourceWindow> files = filesOf(request);
    if (const Result opened = openAll(files); !opened)
        return opened;
    std::array<ChannelState, 4> channelSlots = slotsOf(request);
    RowLayout layout;
    layout.size = output;
    layout.format = request.depth == 16 ? (request.useAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                        : (request.useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    layout.dotsPerMeterX = TextureProcessor::kDotsPerMeter;
    layout.dotsPerMeterY = TextureProcessor::kDotsPerMeter;
    // A source's fault is said as the whole pack says it; the writer's names the output.
    Result sourceFault;
    const ImageFileWriter::RowSource bands = [&](int first, int count, QImage *rows) {
        sourceFault = packedBand(request, output, files, channelSlots, first, count, rows);
        return sourceFault;
    };
    const Result done = ImageFileWriter::writeRows({request.output, layout, bands}, request.compression, guard, written,
                                                   {}, request.gpu);
    if (!sourceFault)
        return sourceFault;
    if (!done)
        return done.prefixed(QStringLiteral("'%1': could not be written: ").arg(request.output));
    if (notes)
        notes->append(notesOf(request, files, output));
    return Result();
}
