/*
 * Carries out packs and splits from start to finish. A pack reads the source headers, lets
 * PackPlan accept or refuse it, then goes band by band through StripPacker or whole through pack()
 * and the writer. A split goes the other way, from one decoded image to a plane per channel,
 * written as a group. Both end in a JobResult holding the outcome, the notes and the files
 * written. pack() and write() also work on their own, for callers that need the texture in memory,
 * and do not consult the plan.
 */
#include "pack/Packer.h"

#include "core/ChannelState.h"
#include "core/TextureProcessor.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/ImageFormats.h"
#include "imageio/OutputFormats.h"
#include "pack/ChannelLetters.h"
#include "pack/PackPlan.h"
#include "pack/SourceLoader.h"
#include "pack/StripPacker.h"

#include <QFileInfo>

#include <array>

namespace {

using ChannelSlots = std::array<ChannelState, 4>;

// What the sources' depth means for the texture, once per file.
QStringList depthNotesOf(const ChannelSlots &channelSlots, int depth)
{
    QStringList notes;
    for (const ChannelState &slot : channelSlots) {
        // Constants and images without a name have no file to speak of.
        if (slot.filePath.isEmpty())
            continue;
        for (const QString &note : {Packer::mappingNote(slot.filePath, slot.image),
                                    Packer::roundingNote(slot.filePath, slot.image, depth)}) {
            if (!note.isEmpty())
                notes.append(note);
        }
    }
    // One file often feeds several slots, each giving the same note.
    notes.removeDuplicates();
    return notes;
}

// The prefix without a format suffix, and the suffix split planes take: one of a format that
// holds planes, else the table's first (".png").
std::pair<QString, QString> splitPrefix(const QString &prefix)
{
    // "out/rock.TGA" becomes "out/rock" and ".tga" if that format holds planes. For "rock_v1.2"
    // the suffix reads as "2"; if no format has it, the prefix stays whole and the first output
    // format is used.
    const QString suffix = QFileInfo(prefix).suffix().toLower();
    if (const ImageFormat *format = ImageFormats::ofSuffix(suffix); format && format->holdsPlanes)
        return {prefix.chopped(suffix.size() + 1), QLatin1Char('.') + suffix};
    return {prefix, QLatin1Char('.') + OutputFormats::names().constFirst()};
}

// The slots of a request with their images, each file decoded once.
Result fillSlots(const PackRequest &request, ChannelSlots *channelSlots)
{
    SourceLoader loader;
    QStringList files;
    for (const SlotSource &source : request.sources) {
        if (!source.needsDecoding())
            continue;
        files.append(source.file);
        // The loader gets the source itself as well as its name, since it carries the value range
        // and the header already read. This is done for the files before decodeAll() starts.
        loader.setSource(source);
    }
    loader.decodeAll(files);
    for (int index = 0; index < 4; ++index) {
        ChannelState &slot = (*channelSlots)[size_t(index)];
        // Resets the slot, so the inversion has to be set after it. fillSlot() below then leaves
        // the inversion alone.
        slot = ChannelState(TextureChannel(index));
        slot.inverted = request.inverted[size_t(index)];
        const SlotSource &source = request.sources[size_t(index)];
        QImage decoded;
        if (source.needsDecoding()) {
            // Stops at the first file that fails, leaving later slots unfilled; the caller must
            // not use the slots then.
            if (const Result loaded = loader.load(source.file, &decoded); !loaded)
                return loaded;
        }
        source.fillSlot(&slot, decoded, request.depth);
    }
    return Result();
}

// Said where a file was written in place, so that it is known its replacement was not atomic.
QString inPlaceNote(bool inPlace)
{
    return inPlace ? QStringLiteral(" in place: no temporary file can be made in its folder") : QString();
}

// What goes to the writer for `path`: the texture, or for a format with an encoder of its own
// (a GPU texture, encoded as `gpu` says) its bytes.
Result outputFile(const QString &path, const QImage &packed, const GpuTextureOptions &gpu, ImageFileWriter::Output *file)
{
    file->path = path;
    const ImageFormat *format = ImageFormats::ofPath(path);
    // Exactly one of the two fields gets filled: the image here, or the encoded bytes below.
    // write() tells the cases apart by whether the bytes are empty.
    if (!format || !format->encode) {
        file->image = packed;
        return Result();
    }
    return format->encode(packed, WriteOptions{PngWriter::Compression::Default, gpu}, &file->encoded);
}

} // namespace

// Decodes nothing. Headers read on the way are not kept in the request, so call describeSources()
// on it first if run() is to follow without reading them again.
Result Packer::checkLimits(const PackRequest &request, const Remedies &remedies)
{
    return PackPlan::of(request, remedies).fits;
}

QString Packer::nonSquareNote(const QString &file, const QSize &source, const QSize &output)
{
    return QStringLiteral("note: '%1' is not square (%2 x %3); output is %4 x %5")
        .arg(file)
        .arg(source.width())
        .arg(source.height())
        .arg(output.width())
        .arg(output.height());
}

QString Packer::mappingNote(const QString &file, const QImage &image)
{
    // The mapping travels as a text entry of the image, so it is found only on images that still
    // carry their reader's metadata.
    const QString mapping = image.text(QString::fromLatin1(ExrReader::kMappingKey));
    return mapping.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), mapping);
}

QString Packer::roundingNote(const QString &file, const QImage &image, int depth)
{
    // Only a 16-bit source going into an 8-bit texture loses precision; the other combinations
    // give no note.
    if (depth != 8 || !TextureProcessor::hasSixteenBits(image))
        return QString();
    return QStringLiteral("%1 has 16 bits per channel; packed at 8").arg(QFileInfo(file).fileName());
}

// Builds the texture in memory without checking limits, which is left to the caller. `packed` is
// set only on success, but notes may already have been added when it fails. `notes` may be null.
Result Packer::pack(const PackRequest &request, QImage *packed, QStringList *notes)
{
    ChannelSlots channelSlots;
    if (const Result filled = fillSlots(request, &channelSlots); !filled)
        return filled;
    // The decoded sizes decide, as a GIF's frame may be smaller than its screen.
    QSize size = request.size;
    if (!size.isValid()) {
        size = QSize(0, 0);
        // Takes the largest width and the largest height separately, so the texture may match no
        // single source. Slots without a texture do not count.
        for (const ChannelState &slot : channelSlots) {
            if (slot.hasTexture)
                size = size.expandedTo(slot.image.size());
        }
    }
    for (const ChannelState &slot : channelSlots) {
        // The square test needs the decoded image, and the note needs the final size, so this can
        // only follow both.
        if (!notes || !slot.hasTexture || TextureProcessor::isSquareTexture(slot.image))
            continue;
        const QString note = nonSquareNote(slot.filePath, slot.image.size(), size);
        if (!notes->contains(note))
            notes->append(note);
    }
    if (notes)
        notes->append(depthNotesOf(channelSlots, request.depth));
    // Must use the same depth as fillSlots(), which made the constants' flat images for it.
    const QImage texture = request.depth == 16
        ? TextureProcessor::buildPackedTexture16(channelSlots[0], channelSlots[1], channelSlots[2], channelSlots[3],
                                                 size, request.useAlpha)
        : TextureProcessor::buildPackedTexture(channelSlots[0], channelSlots[1], channelSlots[2], channelSlots[3],
                                               size, request.useAlpha);
    if (texture.isNull())
        return Result::failure(PackPlan::notEnoughMemory(size));
    *packed = texture;
    return Result();
}

// Writes a texture that is already packed. `compression` and `progress` reach only the image
// writer: a format with its own encoder gets the default compression and reports no progress.
Result Packer::write(const QString &output, const QImage &packed, PngWriter::Compression compression, bool *inPlace,
                     const Progress &progress, const GpuTextureOptions &gpu)
{
    ImageFileWriter::Output file;
    if (const Result encoded = outputFile(output, packed, gpu, &file); !encoded)
        return encoded;
    if (file.encoded.isEmpty())
        return ImageFileWriter::write(output, packed, compression, inPlace, progress);
    return ImageFileWriter::writeEncoded(output, file.encoded, inPlace);
}

namespace {

// The texture packed whole and written; `size` gets its size.
Result packWhole(const PackRequest &request, const WriteGuard &guard, ImageFileWriter::Written *written,
                 QStringList *notes, QSize *size)
{
    QImage packed;
    if (const Result done = Packer::pack(request, &packed, notes); !done)
        return done;
    *size = packed.size();
    const QString failed = QStringLiteral("'%1': could not be written: ").arg(request.output);
    ImageFileWriter::Output file;
    if (const Result encoded = outputFile(request.output, packed, request.gpu, &file); !encoded)
        return encoded.prefixed(failed);
    // writeAll() is used even for one file because it takes the guard, which write() above does
    // without.
    QList<ImageFileWriter::Written> all;
    if (const Result done = ImageFileWriter::writeAll({file}, request.compression, guard, nullptr, &all); !done)
        return done.prefixed(failed);
    *written = all.constFirst();
    return Result();
}

} // namespace

// Runs a whole pack. With `files` null the job guards its own sources and output; otherwise the
// caller's guard is used as it stands, and nothing is added to it, so it must already know this
// job's files.
JobResult Packer::run(const PackRequest &request, const Remedies &remedies, const WriteGuard *files)
{
    WriteGuard own;
    if (!files) {
        for (const SlotSource &source : request.sources) {
            // An image in memory that has a file name counts as an input too, though the file is
            // not read.
            if (!source.file.isEmpty())
                own.addInput(source.file, QStringLiteral("the source"));
        }
        own.addOutput(request.output);
    }
    // Each header read once: the plan and the decode share what it said.
    PackRequest described = request;
    // Has to come before the plan, or the plan would read the headers itself and the decode would
    // not share them.
    described.describeSources();
    JobResult job;
    const PackPlan plan = PackPlan::of(described, remedies);
    if (job.result = plan.fits; !job.ok())
        return job;
    ImageFileWriter::Written written;
    // Holds for the band path, which writes at the planned size. packWhole() replaces it with the
    // size of the decoded result, which can differ if no size was asked for.
    QSize size = plan.output;
    job.result = plan.whole.isEmpty()
        ? StripPacker::write(described, plan.output, files ? *files : own, &written, &job.notes)
        : packWhole(described, files ? *files : own, &written, &job.notes, &size);
    // Unlike JobResult::failure(), this keeps the notes gathered so far.
    if (!job.ok())
        return job;
    job.written.append(written.file);
    // The depth is named only for 16 bits, as in "RGBA16"; an 8-bit texture reads just "RGBA" or
    // "RGB".
    job.notes.append(QStringLiteral("wrote '%1' (%2 x %3, %4)%5")
                         .arg(request.output)
                         .arg(size.width())
                         .arg(size.height())
                         .arg((request.useAlpha ? QStringLiteral("RGBA") : QStringLiteral("RGB"))
                                  + (request.depth == 16 ? QStringLiteral("16") : QString()),
                              inPlaceNote(written.inPlace)));
    return job;
}

// Writes each channel of `input` as a plane of its own. The prefix "rock" gives "rock_r.png",
// "rock_g.png" and "rock_b.png", with "rock_a.png" added for alpha, where .png is the first output
// format.
JobResult Packer::split(const QString &input, const QString &prefix, bool withAlpha, int depth,
                         PngWriter::Compression compression)
{
    SourceLoader loader;
    QImage image;
    if (const Result loaded = loader.load(input, &image); !loaded)
        return {loaded, {}, {}};

    JobResult job;
    if (depth == 8 && TextureProcessor::hasSixteenBits(image))
        job.notes.append(QStringLiteral("%1 has 16 bits per channel; split at 8").arg(QFileInfo(input).fileName()));
    const auto [base, suffix] = splitPrefix(prefix);
    QList<ImageFileWriter::Output> planes;
    for (int index = 0; index < (withAlpha ? 4 : 3); ++index) {
        ChannelState slot{TextureChannel(index)};
        // QImage shares its pixels between copies, so the slots do not each hold the whole
        // texture.
        slot.image = image;
        slot.hasTexture = true;
        slot.fromPackedTexture = true;
        slot.sourceChannel = slot.channel;
        const QString output = base + QLatin1Char('_') + ChannelLetters::of(index) + suffix;
        // Asking for the image's own size keeps the planes unscaled.
        QImage plane = depth == 16 ? TextureProcessor::getPlane16(slot, image.size())
                                   : TextureProcessor::getImageFromChannelData(slot, image.size());
        TextureProcessor::stampDensity(plane);
        if (plane.isNull())
            return JobResult::failure(QStringLiteral("'%1': not enough memory to split it").arg(input));
        planes.append({output, plane});
    }
    // The guard must know the input and the planes' paths before writeAll() uses it, so the planes
    // are all built first. They are then in memory together.
    WriteGuard guard;
    guard.addInput(input, QStringLiteral("the packed texture"));
    for (const ImageFileWriter::Output &plane : planes)
        guard.addOutput(plane.path);
    // All planes or none: a set half new and half old would pack into a wrong texture.
    QString failed;
    QList<ImageFileWriter::Written> written;
    // C++17 evaluates writeAll() before the argument of prefixed(), so `failed` already holds what
    // writeAll() put there when the message is made.
    job.result = ImageFileWriter::writeAll(planes, compression, guard, &failed, &written)
                     .prefixed(QStringLiteral("'%1': could not be written: ").arg(failed));
    if (!job.ok())
        return job;
    QStringList inPlace;
    for (const ImageFileWriter::Written &each : written) {
        job.written.append(each.file);
        if (each.inPlace)
            inPlace.append(each.file.path);
    }
    // The notes follow the order of the planes, r, g, b, a, and look up by path which were written
    // in place.
    for (const ImageFileWriter::Output &plane : planes)
        job.notes.append(QStringLiteral("wrote '%1'%2").arg(plane.path, inPlaceNote(inPlace.contains(plane.path))));
    return job;
}
