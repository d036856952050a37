/*
 * Turns one pack request into an image file: the sources are decoded, each fills a slot in R, G,
 * B, A order, the output size is settled, and the packed image is written. The first fault ends
 * the job with its reason, so nothing is written unless every named source has loaded. Notes
 * gather in the result and reach the caller only when the write succeeds.
 */
#include "PackJob.h"

#include "ChannelState.h"
#include "ImageFileWriter.h"
#include "SourceLoader.h"
#include "TextureProcessor.h"

#include <array>

namespace {

using ChannelSlots = std::array<ChannelState, 4>;

// Takes the largest width and the largest height separately, so 1024 x 512 and 512 x 2048 give
// 1024 x 2048, a size neither source has. With no textured slot it is 0 x 0.
QSize largestSize(const ChannelSlots &channelSlots)
{
    QSize size(0, 0);
    for (const ChannelState &slot : channelSlots) {
        if (slot.hasTexture)
            size = size.expandedTo(slot.image.size());
    }
    return size;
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

JobResult PackJob::run(const PackRequest &request)
{
    JobResult result;
    SourceLoader loader;
    QStringList files;
    for (const SlotSource &source : request.sources)
        files.append(source.file);
    loader.decodeAll(files);
    ChannelSlots channelSlots;
    for (int index = 0; index < 4; ++index) {
        ChannelState &slot = channelSlots[index];
        // The cast needs TextureChannel to number its values in slot order, from 0.
        slot = ChannelState(TextureChannel(index));
        slot.inverted = request.inverted[index];
        const SlotSource &source = request.sources[index];
        if (source.file.isEmpty())
            continue;
        QString error;
        slot.image = loader.load(source.file, &error);
        if (slot.image.isNull())
            return JobResult::failure(error);
        slot.filePath = source.file;
        // Set only after a successful load: largestSize() and the note loop skip slots without it.
        slot.hasTexture = true;
        slot.sourceChannel = source.component;
    }

    const QSize size = request.size.isValid() ? request.size : largestSize(channelSlots);
    for (const ChannelState &slot : channelSlots) {
        if (!slot.hasTexture || TextureProcessor::isSquareTexture(slot.image))
            continue;
        const QString note = nonSquareNote(slot.filePath, slot.image, size);
        // A file read by three slots gives the same note three times; one is kept.
        if (!result.notes.contains(note))
            result.notes.append(note);
    }
    const QImage packed = TextureProcessor::buildPackedTexture(channelSlots[0], channelSlots[1], channelSlots[2], channelSlots[3], size,
                                                                request.useAlpha);
    QString reason;
    if (!ImageFileWriter::write(request.output, packed, &reason, request.compression))
        return JobResult::failure(QStringLiteral("'%1': could not be written: %2").arg(request.output, reason));
    result.notes.append(QStringLiteral("wrote '%1' (%2 x %3, %4)")
                            .arg(request.output)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(request.useAlpha ? QStringLiteral("RGBA") : QStringLiteral("RGB")));
    return result;
}
