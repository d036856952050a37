/*
 * The input is loaded once, each wanted channel is taken out as an image of the same size, and the
 * planes are collected in memory before any is written. A failed load or extraction therefore
 * returns with no output touched, and writeAll() gets the full set at once.
 */
#include "pack/SplitJob.h"

#include "pack/ChannelLetters.h"
#include "core/ChannelState.h"
#include "imageio/ImageFileWriter.h"
#include "pack/SourceLoader.h"
#include "core/TextureProcessor.h"

JobResult SplitJob::run(const QString &input, const QString &prefix, bool withAlpha,
                        PngWriter::Compression compression)
{
    QString error;
    SourceLoader loader;
    const QImage image = loader.load(input, &error);
    if (image.isNull())
        return JobResult::failure(error);

    JobResult result;
    QList<ImageFileWriter::Output> planes;
    for (int index = 0; index < (withAlpha ? 4 : 3); ++index) {
        ChannelState slot{TextureChannel(index)};
        slot.image = image;
        slot.hasTexture = true;
        slot.fromPackedTexture = true;
        // The slot reads the channel it stands for: with the prefix rock, index 1 reads green and
        // goes to rock_g.png.
        slot.sourceChannel = slot.channel;
        const QString output = prefix + QLatin1Char('_') + ChannelLetters::of(index) + QStringLiteral(".png");
        QImage plane = TextureProcessor::getImageFromChannelData(slot, image.size());
        // The loaded image is known not to be null here, so a null plane is put down to memory.
        if (plane.isNull())
            return JobResult::failure(QStringLiteral("'%1': not enough memory to split it").arg(input));
        plane.setDotsPerMeterX(TextureProcessor::kDotsPerMeter);
        plane.setDotsPerMeterY(TextureProcessor::kDotsPerMeter);
        planes.append({output, plane});
    }
    // All planes or none: a set half new and half old would pack into a wrong texture.
    QString reason;
    QString failed;
    QStringList inPlace;
    if (!ImageFileWriter::writeAll(planes, &reason, &failed, compression, &inPlace))
        return JobResult::failure(QStringLiteral("'%1': could not be written: %2").arg(failed, reason));
    // Both texts go into one arg() call, so a path that itself holds %2 is not taken for a
    // placeholder.
    for (const ImageFileWriter::Output &plane : planes)
        result.notes.append(QStringLiteral("wrote '%1'%2")
                                .arg(plane.path, inPlace.contains(plane.path)
                                                     ? QStringLiteral(" in place: no temporary file can be made in its folder")
                                                     : QString()));
    return result;
}
