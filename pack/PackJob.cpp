/*
 * Turns a pack request into one image file. Limits are judged first, on the sizes the file headers
 * claim; then the sources are decoded through one loader, put into four slots in channel order,
 * merged and written. Sizes are therefore worked out twice, as claimed for the limits and as
 * decoded for the output. A step that fails ends the job with a result that carries no notes, even
 * if some were gathered before.
 */
#include "pack/PackJob.h"

#include "core/ChannelState.h"
#include "imageio/ImageFileWriter.h"
#include "base/MemoryBudget.h"
#include "imageio/SourceImageReader.h"
#include "pack/SourceLoader.h"
#include "core/TextureProcessor.h"

#include <QHash>

#include <array>

namespace {

using ChannelSlots = std::array<ChannelState, 4>;

// Width and height grow separately: slots of 1024 x 512 and 512 x 1024 give 1024 x 1024, a size
// neither of them has.
QSize largestSize(const ChannelSlots &channelSlots)
{
    QSize size(0, 0);
    for (const ChannelState &slot : channelSlots) {
        if (slot.hasTexture)
            size = size.expandedTo(slot.image.size());
    }
    return size;
}

// The distinct source files of a request with the sizes their headers claim.
QHash<QString, QSize> claimedSizes(const PackRequest &request)
{
    QHash<QString, QSize> sizes;
    for (const SlotSource &source : request.sources) {
        // Keyed by file name, so a file that feeds several slots has its header read once and
        // counts once in the estimate.
        if (!source.file.isEmpty() && !sizes.contains(source.file))
            sizes.insert(source.file, SourceImageReader::size(source.file));
    }
    return sizes;
}

// Starting from 0 x 0, a header that gave an invalid size with negative sides leaves the result as
// it is.
QSize largestClaimed(const QHash<QString, QSize> &sizes)
{
    QSize size(0, 0);
    for (const QSize &each : sizes)
        size = size.expandedTo(each);
    return size;
}

// The size asked for, or else the largest width and the largest height the sources claim.
QSize outputFor(const PackRequest &request, const QHash<QString, QSize> &sizes)
{
    // A size in the request wins even if it is smaller than the sources.
    return request.size.isValid() ? request.size : largestClaimed(sizes);
}

// The sources that make an output too wide or too high, to name them.
QString oversizedSources(const QHash<QString, QSize> &sizes)
{
    QStringList named;
    for (auto each = sizes.cbegin(); each != sizes.cend(); ++each) {
        if (each->width() > MemoryBudget::kMaxSide || each->height() > MemoryBudget::kMaxSide)
            named.append(QStringLiteral("'%1' (%2 x %3)").arg(each.key()).arg(each->width()).arg(each->height()));
    }
    // A QHash has no fixed order; sorting keeps the message the same from run to run.
    named.sort();
    return named.join(QStringLiteral(", "));
}

// Adds up the sources instead of taking the largest, because run() decodes them together before it
// packs. Each counts as four bytes a pixel whatever its real format: a 4096 x 4096 source adds
// 67,108,864 bytes. The sum is 64-bit, as a few large sources would overflow an int.
qint64 estimate(const QHash<QString, QSize> &sizes, const QSize &output)
{
    qint64 bytes = MemoryBudget::packBytes(output);
    for (const QSize &size : sizes)
        bytes += MemoryBudget::imageBytes(size, 4);
    return bytes;
}

QString notEnoughMemory(const QSize &size)
{
    return QStringLiteral("not enough memory for a %1 x %2 texture").arg(size.width()).arg(size.height());
}

// Refuses, before anything is decoded, an output over the size bound and a pack over the
// memory budget.
bool checkLimits(const PackRequest &request, QString *error)
{
    const QHash<QString, QSize> sizes = claimedSizes(request);
    const QSize output = outputFor(request, sizes);
    // The side limit is tested before the memory budget, so an output that breaks both is reported
    // for its size.
    if (output.width() > MemoryBudget::kMaxSide || output.height() > MemoryBudget::kMaxSide) {
        *error = QStringLiteral("%1 make a %2 x %3 texture, over the largest of %4 x %4; give --size")
                     .arg(oversizedSources(sizes))
                     .arg(output.width())
                     .arg(output.height())
                     .arg(MemoryBudget::kMaxSide);
        return false;
    }
    const qint64 needed = estimate(sizes, output);
    if (needed > MemoryBudget::bytes()) {
        *error = QStringLiteral("%1: it needs %2, more than the memory budget of %3 (see --max-memory)")
                     .arg(notEnoughMemory(output), MemoryBudget::megabytes(needed),
                          MemoryBudget::megabytes(MemoryBudget::bytes()));
        return false;
    }
    return true;
}

QString nonSquareNote(const QString &file, const QImage &image, const QSize &size)
{
    return QStringLiteral("note: '%1' is not square (%2 x %3); output is %4 x %5")
        .arg(file)
        .arg(image.width())
        .arg(image.height())
        .arg(size.width())
        .arg(size.height());
}

} // namespace

qint64 PackJob::estimateBytes(const PackRequest &request)
{
    const QHash<QString, QSize> sizes = claimedSizes(request);
    // One unreadable header makes the whole estimate 0, as a sum without that source would look
    // valid but be too low. Constants have no entry here and do not cause this.
    for (const QSize &size : sizes) {
        if (!size.isValid())
            return 0;
    }
    return estimate(sizes, outputFor(request, sizes));
}

JobResult PackJob::run(const PackRequest &request)
{
    QString limit;
    // Must stay ahead of the loader: it judges by headers alone, so a pack that is refused costs
    // no decoding.
    if (!checkLimits(request, &limit))
        return JobResult::failure(limit);
    JobResult result;
    SourceLoader loader;
    QStringList files;
    // The names go in slot by slot, with repeats and with the empty names of slots that have no
    // file.
    for (const SlotSource &source : request.sources)
        files.append(source.file);
    loader.decodeAll(files);
    ChannelSlots channelSlots;
    for (int index = 0; index < 4; ++index) {
        ChannelState &slot = channelSlots[index];
        // Replaces the whole slot, so it has to come before the fields set below. The index
        // doubles as the TextureChannel value, which ties the array to R, G, B, A order.
        slot = ChannelState(TextureChannel(index));
        slot.inverted = request.inverted[index];
        const SlotSource &source = request.sources[index];
        // Tested before the file, so a constant wins if a source has both. It sets no file path.
        if (source.isConstant()) {
            slot.image = TextureProcessor::flatImage(uchar(source.constant));
            slot.hasTexture = true;
            continue;
        }
        // The slot stays without a texture; the size and the notes below pass over it.
        if (source.file.isEmpty())
            continue;
        QString error;
        slot.image = loader.load(source.file, &error);
        if (slot.image.isNull())
            return JobResult::failure(error);
        slot.filePath = source.file;
        slot.hasTexture = true;
        slot.sourceChannel = source.component;
    }

    // Measured on the decoded images, which may differ from the sizes the headers claimed to
    // checkLimits().
    const QSize size = request.size.isValid() ? request.size : largestSize(channelSlots);
    for (const ChannelState &slot : channelSlots) {
        if (!slot.hasTexture || TextureProcessor::isSquareTexture(slot.image))
            continue;
        const QString note = nonSquareNote(slot.filePath, slot.image, size);
        // A file used by several slots gives the same text each time and is noted once.
        if (!result.notes.contains(note))
            result.notes.append(note);
    }
    const QImage packed = TextureProcessor::buildPackedTexture(channelSlots[0], channelSlots[1], channelSlots[2], channelSlots[3], size,
                                                                request.useAlpha);
    if (packed.isNull())
        return JobResult::failure(notEnoughMemory(size));
    QString reason;
    bool inPlace = false;
    if (!ImageFileWriter::write(request.output, packed, &reason, request.compression, &inPlace))
        return JobResult::failure(QStringLiteral("'%1': could not be written: %2").arg(request.output, reason));
    // Added only after the write succeeded, and so the last of the notes.
    result.notes.append(QStringLiteral("wrote '%1' (%2 x %3, %4)%5")
                            .arg(request.output)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(request.useAlpha ? QStringLiteral("RGBA") : QStringLiteral("RGB"),
                                 inPlace ? QStringLiteral(" in place: no temporary file can be made in its folder")
                                         : QString()));
    return result;
}
