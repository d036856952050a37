/*
 * Turns command-line options into the GPU texture settings and output format of a pack request,
 * and rejects combinations the output cannot hold. presetDefaults gives the starting options, read
 * lays the given ones over them, and checkRequest, directly or through applyToRow, tests the
 * result against the request's output, depth and slots. The order matters, since read parses each
 * value by itself and knows nothing of the output. formatOption, readFormat and withSuffix do the
 * like for the format, which ends up as the output's suffix.
 */
#include "cli/GpuArguments.h"

#include "imageio/ImageFormats.h"
#include "imageio/OutputFormats.h"
#include "pack/ChannelLetters.h"
#include "pack/PackRequest.h"
#include "pack/Preset.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// An empty valueName makes a plain flag that takes no value, as --mips and --no-mips are.
QCommandLineOption option(const QString &name, const QString &description, const QString &valueName = QString())
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

// Pairs an option with the parser of its type, Value being deduced from both pointers. An option
// that is not given counts as success and leaves value alone, so what was there before stays in
// force.
template <typename Value>
Result readValue(const QCommandLineParser &parser, const QString &name, Result (*parse)(const QString &, Value *),
                 Value *value)
{
    if (!parser.isSet(name))
        return Result();
    // Where an option is given twice, QCommandLineParser::value returns the last one.
    return parse(parser.value(name), value).prefixed(QStringLiteral("--%1: ").arg(name));
}

} // namespace

QList<QCommandLineOption> GpuArguments::options()
{
    return {
        option(QStringLiteral("encoding"),
               QStringLiteral(".dds/.ktx2: bc1, bc3, bc4, bc5, bc7 or none (default: bc7; none at --depth 16)."),
               QStringLiteral("ENC")),
        option(QStringLiteral("quality"), QStringLiteral(".dds/.ktx2: block encoder effort: fast, default or best."),
               QStringLiteral("Q")),
        option(QStringLiteral("mips"), QStringLiteral(".dds/.ktx2: write the full mipmap chain.")),
        option(QStringLiteral("no-mips"), QStringLiteral(".dds/.ktx2: write the top level alone, whatever the preset says.")),
        option(QStringLiteral("mip-filter"), QStringLiteral("Mipmap filter: box (default) or kaiser."),
               QStringLiteral("F")),
        option(QStringLiteral("mip-edge"), QStringLiteral("What mipmap filtering sees past the edge: clamp (default) or wrap."),
               QStringLiteral("E")),
        option(QStringLiteral("alpha-coverage"),
               QStringLiteral("Keep on every level the fraction of alpha at or above REF (0 to 255) of level 0."),
               QStringLiteral("REF")),
        option(QStringLiteral("dds-header"), QStringLiteral(".dds: legacy (default; DX10 where needed) or dx10."),
               QStringLiteral("H")),
        option(QStringLiteral("supercompression"), QStringLiteral(".ktx2: none (default) or zstd, level by level."),
               QStringLiteral("S")),
    };
}

Result GpuArguments::read(const QCommandLineParser &parser, GpuTextureOptions *options)
{
    if (parser.isSet(QStringLiteral("mips")) && parser.isSet(QStringLiteral("no-mips")))
        return Result::failure(QStringLiteral("--mips and --no-mips contradict each other: give one"));
    // Works on a copy that is stored only at the end, so a bad value halfway through leaves the
    // caller's options untouched. Each step runs only if the one before succeeded, so the first
    // error is the one reported.
    GpuTextureOptions read = *options;
    Result result = readValue(parser, QStringLiteral("encoding"), &GpuTextureOptions::parseEncoding, &read.encoding);
    if (result)
        result = readValue(parser, QStringLiteral("quality"), &GpuTextureOptions::parseQuality, &read.quality);
    if (result)
        result = readValue(parser, QStringLiteral("mip-filter"), &GpuTextureOptions::parseMipFilter, &read.mipFilter);
    if (result)
        result = readValue(parser, QStringLiteral("mip-edge"), &GpuTextureOptions::parseMipEdge, &read.mipEdge);
    if (result)
        result = readValue(parser, QStringLiteral("alpha-coverage"), &GpuTextureOptions::parseAlphaCoverage,
                           &read.alphaCoverage);
    if (result)
        result = readValue(parser, QStringLiteral("dds-header"), &GpuTextureOptions::parseDdsHeader, &read.ddsHeader);
    if (result)
        result = readValue(parser, QStringLiteral("supercompression"), &GpuTextureOptions::parseSupercompression,
                           &read.supercompression);
    if (!result)
        return result;
    // Without either flag the incoming setting stays. With mips already on, --no-mips gives (true
    // || false) && !true, which is off; with mips off, --mips gives (false || true) && !false,
    // which is on.
    read.mips = (read.mips || parser.isSet(QStringLiteral("mips"))) && !parser.isSet(QStringLiteral("no-mips"));
    *options = read;
    return Result();
}

// The options are stored before the check, which reads them from the request, so a request that
// fails already holds them.
Result GpuArguments::applyToRow(const GpuTextureOptions &options, PackRequest *request)
{
    request->gpu = options;
    return checkRequest(*request);
}

GpuTextureOptions GpuArguments::presetDefaults(const Preset &preset, int depth)
{
    GpuTextureOptions options = preset.gpu;
    // Only the encoding is replaced; mips, filters and the rest still come from the preset.
    if (depth == 16)
        options.encoding = GpuTextureOptions::Encoding::None;
    return options;
}

QCommandLineOption GpuArguments::formatOption()
{
    QStringList names = OutputFormats::names();
    // Three names a, b and c read as "a (default), b or c". The mark is help text alone: the
    // option gets no default value, and readFormat compares with a fresh, unmarked list. The list
    // must not be empty, as first and takeLast need an entry.
    names.first() += QStringLiteral(" (default)");
    const QString last = names.takeLast();
    return option(QStringLiteral("format"),
                  QStringLiteral("Format of the packed textures: %1 or %2.").arg(names.join(QStringLiteral(", ")), last),
                  QStringLiteral("FORMAT"));
}

Result GpuArguments::readFormat(const QCommandLineParser &parser, QString *suffix)
{
    if (!parser.isSet(QStringLiteral("format")))
        return Result();
    const QString format = parser.value(QStringLiteral("format"));
    // The comparison is exact, case included, and suffix is written only after it passes.
    if (!OutputFormats::names().contains(format))
        return Result::failure(
            QStringLiteral("--format: '%1' is not one of %2").arg(format, OutputFormats::names().join(QLatin1Char('|'))));
    *suffix = format;
    return Result();
}

QString GpuArguments::withSuffix(const QString &output, const QString &suffix)
{
    const QFileInfo info(output);
    // Only the last suffix goes, and the old dot is kept: maps/wood.v2.png with dds loses three
    // characters and becomes maps/wood.v2.dds. The output is expected to have a suffix already.
    return output.chopped(info.suffix().size()) + suffix;
}

Result GpuArguments::checkRequest(const PackRequest &request)
{
    if (const Result fits = OutputFormats::checkOptions(request.output, request.depth, {request.compression, request.gpu});
        !fits)
        return fits;
    // Other formats have no block encoding to drop a channel, so the slots need no look.
    if (!ImageFormats::isGpuTexture(request.output))
        return Result();
    const GpuTextureOptions::Encoding encoding = request.gpu.encodingAt(request.depth);
    // Walks the channels the encoding drops: BC4 stores one, so slots 1 to 3 are looked at, and
    // BC5 two, so slots 2 and 3. A constant there is let through; the first slot with a file ends
    // the check.
    for (int index = GpuTextureOptions::storedChannels(encoding); index < 4; ++index) {
        const SlotSource &source = request.sources[size_t(index)];
        if (!source.file.isEmpty())
            return Result::failure(QStringLiteral("'%1': %2 does not store the %3 channel, which '%4' fills; "
                                                  "leave it empty or give a constant")
                                       .arg(request.output, GpuTextureOptions::nameOf(encoding).toUpper(),
                                            QString(ChannelLetters::of(index)), source.file));
    }
    return Result();
}
