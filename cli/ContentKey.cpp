/*
 * Works out the key that tells whether a packed texture would come out the same again.
 * digestInputs hashes the sources through digestFile, presetContent turns the preset into JSON,
 * and of joins both with the request's options and the version in one JSON object, whose SHA-256
 * is the key. No state is kept between calls, so the caller carries the digests and the preset's
 * text to of. A source that could not be read travels as a digest without a sha256 and makes the
 * whole key empty.
 */
#include "cli/ContentKey.h"

#include "base/RegularFile.h"
#include "imageio/ImageFormats.h"
#include "pack/Preset.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Everything of a GPU texture's options that changes its bytes.
QJsonObject gpuOptions(const GpuTextureOptions &options)
{
    // The enums go in as their numbers, so renumbering an enumerator changes the keys of the packs
    // that use it.
    return QJsonObject{{QStringLiteral("encoding"), int(options.encoding)},
                       {QStringLiteral("quality"), int(options.quality)},
                       {QStringLiteral("mips"), options.mips},
                       {QStringLiteral("filter"), int(options.mipFilter)},
                       {QStringLiteral("edge"), int(options.mipEdge)},
                       {QStringLiteral("coverage"), options.alphaCoverage},
                       {QStringLiteral("header"), int(options.ddsHeader)},
                       {QStringLiteral("supercompression"), int(options.supercompression)}};
}

// What 16 bits add is named only where it is used, so the keys of 8-bit packs stay as they were.
QJsonObject describeSlot(const SlotSource &source, bool inverted, const QList<InputDigest> &inputs, int depth)
{
    QJsonObject slot{{QStringLiteral("inverted"), inverted}};
    if (source.isConstant())
        slot.insert(QStringLiteral("constant"), source.constant);
    if (source.isConstant() && depth == 16)
        slot.insert(QStringLiteral("constant16"), source.constant16());
    if (source.range.isSet())
        slot.insert(QStringLiteral("range"), QJsonArray{source.range.low, source.range.high});
    // Matches on the path as digestInputs recorded it, but leaves the path itself out: a renamed
    // map with the same bytes gives the same slot. The component goes in because one file can feed
    // several slots from different channels.
    for (const InputDigest &input : inputs) {
        if (!source.file.isEmpty() && input.path == source.file) {
            slot.insert(QStringLiteral("sha256"), QString::fromLatin1(input.sha256));
            slot.insert(QStringLiteral("component"), int(source.component));
        }
    }
    return slot;
}

} // namespace

InputDigest ContentKey::digestFile(const QString &path)
{
    InputDigest digest;
    digest.path = path;
    const QFileInfo info(path);
    if (!info.exists()) {
        digest.error = QStringLiteral("no such file");
        return digest;
    }
    // The type is checked on what was opened: a FIFO swapped in after a look is not waited on.
    QFile file;
    if (const Result opened = RegularFile::open(path, &file); !opened) {
        // info was filled before the open, so a folder or FIFO is named as such, and a regular
        // file gets the reason the open gave.
        digest.error = info.isFile() ? opened.reason() : QStringLiteral("not a regular file");
        return digest;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        digest.error = file.errorString();
        return digest;
    }
    // Set only once the whole file is hashed: a failed read leaves size at -1 and sha256 empty,
    // which is what of looks for.
    digest.size = file.size();
    digest.sha256 = hash.result().toHex();
    return digest;
}

QList<InputDigest> ContentKey::digestInputs(const PackRequest &request)
{
    QList<InputDigest> inputs;
    for (const SlotSource &source : request.sources) {
        // Paths are compared as text: a file feeding three slots is hashed once, but two spellings
        // of its path give two digests.
        const bool seen = std::any_of(inputs.cbegin(), inputs.cend(),
                                      [&](const InputDigest &input) { return input.path == source.file; });
        if (!source.file.isEmpty() && !seen)
            inputs.append(digestFile(source.file));
    }
    return inputs;
}

QByteArray ContentKey::presetContent(const Preset &preset)
{
    // An array keeps the channels in order, so swapping two changes the key; QJsonObject sorts its
    // members, so their order here does not matter.
    QJsonArray channels;
    for (const PresetChannel &channel : preset.channels)
        channels.append(QJsonObject{{QStringLiteral("role"), channel.role},
                                    {QStringLiteral("inverted"), QJsonArray::fromStringList(channel.invertedFrom)},
                                    {QStringLiteral("default"), channel.fill}});
    const QJsonObject content{{QStringLiteral("name"), preset.name},
                              {QStringLiteral("suffix"), preset.suffix},
                              {QStringLiteral("alpha"), preset.useAlpha},
                              {QStringLiteral("channels"), channels}};
    return QJsonDocument(content).toJson(QJsonDocument::Compact);
}

QByteArray ContentKey::of(const PackRequest &request, const QList<InputDigest> &inputs,
                          const QByteArray &presetContent, const QString &version)
{
    // A request made of constants alone has no inputs, passes this loop and still gets a key.
    for (const InputDigest &input : inputs) {
        if (input.sha256.isEmpty())
            return QByteArray();
    }
    QJsonArray channelSources;
    for (size_t index = 0; index < request.sources.size(); ++index)
        channelSources.append(describeSlot(request.sources[index], request.inverted[index], inputs, request.depth));
    // An unset size goes in as 0 by 0. Of the output path only the lower-case suffix counts, so
    // a/Wood.DDS and b/oak.dds agree here.
    QJsonObject everything{
        {QStringLiteral("version"), version},
        {QStringLiteral("preset"), QString::fromUtf8(presetContent)},
        {QStringLiteral("slots"), channelSources},
        {QStringLiteral("alpha"), request.useAlpha},
        {QStringLiteral("width"), request.size.isValid() ? request.size.width() : 0},
        {QStringLiteral("height"), request.size.isValid() ? request.size.height() : 0},
        {QStringLiteral("compression"), int(request.compression)},
        {QStringLiteral("format"), QFileInfo(request.output).suffix().toLower()}};
    if (request.depth != 8)
        everything.insert(QStringLiteral("depth"), request.depth);
    // Left out for other formats, so that changing a GPU option does not change the key of a .png.
    if (ImageFormats::isGpuTexture(request.output))
        everything.insert(QStringLiteral("gpu"), gpuOptions(request.gpu));
    return QCryptographicHash::hash(QJsonDocument(everything).toJson(QJsonDocument::Compact),
                                    QCryptographicHash::Sha256)
        .toHex();
}
