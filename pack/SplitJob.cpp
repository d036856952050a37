#include "pack/SplitJob.h"

#include "pack/ChannelLetters.h"
#include "core/ChannelState.h"
#include "imageio/ImageFileWriter.h"
#include "pack/SourceLoader.h"
#include "core/TextureProcessor.h"

#include <QFileInfo>

namespace {

// The prefix without a format suffix, and the suffix the planes take (".png" by default).
std::pair<QString, QString> splitPrefix(const QString &prefix)
{
    const QString suffix = QFileInfo(prefix).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return {prefix.chopped(suffix.size() + 1), QLatin1Char('.') + suffix};
    return {prefix, QStringLiteral(".png")};
}

} // namespace

JobResult SplitJob::run(const SplitRequest &request)
{
    QString error;
    SourceLoader loader;
    const QImage image = loader.load(request.input, &error);
    if (image.isNull())
        return JobResult::failure(error);

    JobResult result;
    if (request.depth == 8 && TextureProcessor::hasSixteenBits(image))
        result.notes.append(QStringLiteral("%1 has 16 bits per channel; split at 8").arg(QFileInfo(request.input).fileName()));
    const auto [base, suffix] = splitPrefix(request.prefix);
    QList<ImageFileWriter::Output> planes;
    for (int index = 0; index < (request.withAlpha ? 4 : 3); ++index) {
        ChannelState slot{TextureChannel(index)};
        slot.image = image;
        slot.hasTexture = true;
        slot.fromPackedTexture = true;
        slot.sourceChannel = slot.channel;
        const QString output = base + QLatin1Char('_') + ChannelLetters::of(index) + suffix;
        QImage plane = request.depth == 16 ? TextureProcessor::getPlane16(slot, image.size())
                                           : TextureProcessor::getImageFromChannelData(slot, image.size());
        if (plane.isNull())
            return JobResult::failure(QStringLiteral("'%1': not enough memory to split it").arg(request.input));
        plane.setDotsPerMeterX(TextureProcessor::kDotsPerMeter);
        plane.setDotsPerMeterY(TextureProcessor::kDotsPerMeter);
        planes.append({output, plane});
        result.notes.append(QStringLiteral("wrote '%1'").arg(output));
    }
    // All planes or none: a set half new and half old would pack into a wrong texture.
    QString reason;
    QString failed;
    if (!ImageFileWriter::writeAll(planes, &reason, &failed, request.compression))
        return JobResult::failure(QStringLiteral("'%1': could not be written: %2").arg(failed, reason));
    return result;
}
