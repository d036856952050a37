/*
 * Turns command-line arguments into a PackRequest and packs it, or hands it to the verify check
 * when m_verifying is set. A request is filled in one of two ways: from a source per output
 * channel, or from maps named by role that a preset assigns to channels. Both ways end in runPack,
 * which adds the size, output and GPU settings, checks the whole request and only then starts
 * work. Errors return at the first step that finds one, so no packing starts from a partly read
 * request.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "cli/GpuArguments.h"

#include "cli/PackArguments.h"
#include "imageio/ImageFormats.h"
#include "imageio/OutputFormats.h"
#include "pack/MapRoles.h"
#include "pack/Packer.h"
#include "pack/PresetLibrary.h"

#include <QHash>

using namespace CommandOptions;

int CommandLine::pack(const QStringList &arguments)
{
    // Decided before any parser is built, because the two forms declare different options: the
    // role options exist only in the preset form and -r, -g, -b and -a only in this one.
    if (namesPreset(arguments))
        return packWithPreset(arguments);
    QCommandLineParser parser;
    const CommonOptions common = packOptions(parser);
    // The order matters: position 0 to 3 here is also the index into request.sources, red first
    // and alpha last.
    const QCommandLineOption sources[] = {
        valueOption(QStringLiteral("r"), QStringLiteral("Source of the red channel."), QStringLiteral("SRC")),
        valueOption(QStringLiteral("g"), QStringLiteral("Source of the green channel."), QStringLiteral("SRC")),
        valueOption(QStringLiteral("b"), QStringLiteral("Source of the blue channel."), QStringLiteral("SRC")),
        valueOption(QStringLiteral("a"), QStringLiteral("Source of the alpha channel (needs --alpha)."),
                    QStringLiteral("SRC")),
    };
    const QCommandLineOption alpha(QStringLiteral("alpha"), QStringLiteral("Write RGBA instead of RGB."));
    const QCommandLineOption invert = valueOption(QStringLiteral("invert"),
                                                  QStringLiteral("Invert these output channels, e.g. rg."),
                                                  QStringLiteral("CHANNELS"));
    const QCommandLineOption size = sizeOption();
    const QCommandLineOption output = outputOption(QStringLiteral("Output file: %1.").arg(OutputFormats::listed()), QStringLiteral("OUT"));
    for (const QCommandLineOption &option : sources)
        parser.addOption(option);
    // Listed for --help; a pack that names a preset is read by packWithPreset.
    parser.addOptions({alpha, invert, size, depthOption(), output, presetOption(), presetFileOption(),
                       compressionOption(), maxMemoryOption()});
    parser.addOptions(GpuArguments::options());
    PackRequest request;
    // Verify takes one positional argument, the packed file, while a plain pack takes none.
    Result read = readCommon(parser, common, arguments, m_verifying ? 1 : 0, verifyNeedsTarget(), &request.compression);
    if (read)
        read = readDepth(parser, &request.depth);
    if (!read)
        return stop(read);

    // A channel whose option is absent is skipped, so its entry in request.sources keeps the state
    // PackRequest gave it. A bad source is reported under its own option, for example with the
    // prefix "-g: " for index 1.
    for (int index = 0; index < 4; ++index) {
        if (!parser.isSet(sources[index]))
            continue;
        const Result read = PackArguments::parseSource(parser.value(sources[index]), &request.sources[index]);
        if (!read)
            return stop(read.prefixed(QStringLiteral("-%1: ").arg(sources[index].names().first())));
    }
    request.useAlpha = parser.isSet(alpha);
    if (const Result read = PackArguments::parseChannels(parser.value(invert), &request.inverted); !read)
        return stop(read.prefixed(QStringLiteral("--invert: ")));
    return runPack(parser, &request);
}

// Reads what every pack takes, --size and -o, checks the whole request and packs it.
int CommandLine::runPack(const QCommandLineParser &parser, PackRequest *request)
{
    // Options are looked up by name here because each caller owns its own parser. Both must have
    // declared size and output, since QCommandLineParser treats an undeclared name as not set.
    if (parser.isSet(QStringLiteral("size"))) {
        if (const Result read = PackArguments::parseSize(parser.value(QStringLiteral("size")), &request->size); !read)
            return stop(read.prefixed(QStringLiteral("--size: ")));
    }
    if (m_verifying) {
        if (parser.isSet(QStringLiteral("output")))
            return usageError(QStringLiteral("verify writes nothing: -o is not taken"));
        // A name to stand in the request while it is checked; the verify branch below returns
        // before Packer::run, so no such file is written.
        request->output = QStringLiteral("verify.png");
    } else {
        request->output = parser.value(QStringLiteral("output"));
    }
    if (const Result gpu = GpuArguments::read(parser, &request->gpu); !gpu)
        return stop(gpu);
    // Each source's header read once, here: the checks, the plan and the decode reuse it.
    request->describeSources();
    if (const Result consistent = PackArguments::checkConsistent(*request); !consistent)
        return stop(consistent);
    if (m_verifying) {
        int tolerance = 0;
        // The permitted tolerance depends on the depth, so it is read once request->depth is
        // final.
        if (const Result read = readTolerance(parser, request->depth, &tolerance); !read)
            return stop(read);
        return verifyPack(parser.positionalArguments().at(1), *request, tolerance);
    }
    return finish(JobResult::guarded([&] { return Packer::run(*request, PackArguments::remedies()); }));
}

// Parses twice on purpose. The first parse only looks for unknown options, so that the error can
// list what the chosen preset takes; any other parse error falls through to readCommon, which
// reports it. The request is then built in order: maps by role, their assignment to channels,
// depth, GPU defaults.
int CommandLine::packWithPreset(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common = packOptions(parser);
    const QCommandLineOption size = sizeOption();
    const QCommandLineOption output = outputOption(QStringLiteral("Output file: %1.").arg(OutputFormats::listed()), QStringLiteral("OUT"));
    const QList<QCommandLineOption> roles = roleOptions();
    parser.addOptions({presetOption(), presetFileOption(), size, depthOption(), output, compressionOption(),
                       maxMemoryOption()});
    parser.addOptions(GpuArguments::options());
    parser.addOptions(roles);
    PackRequest request;
    PresetLibrary library;
    const Preset *preset = nullptr;
    // An unknown option is most likely a misspelt role: name the roles the preset takes.
    if (!parser.parse(arguments) && !parser.unknownOptionNames().isEmpty()) {
        if (const Result dashes = checkDashes(parser, arguments); !dashes)
            return stop(dashes);
        // The message below dereferences preset, so the preset has to be found first; if that
        // fails, its error is reported instead of the unknown option.
        if (const Result read = readPreset(parser, &library, &preset); !read)
            return stop(read);
        return usageError(QStringLiteral("unknown option '%1': preset '%2' takes %3")
                              .arg(parser.unknownOptionNames().constFirst(), preset->name, preset->describeOptions()));
    }
    Result read = readCommon(parser, common, arguments, m_verifying ? 1 : 0, verifyNeedsTarget(), &request.compression);
    if (read)
        read = readPreset(parser, &library, &preset);
    if (!read)
        return stop(read);

    // Keyed by role rather than by option, because several spellings can lead to one role. A
    // second spelling of a role already present is refused, and spellingOf supplies the first
    // spelling for that message.
    QHash<QString, SlotSource> maps;
    QHash<QString, QString> spellingOf;
    for (const QCommandLineOption &option : roles) {
        const QString spelling = option.names().constFirst();
        if (!parser.isSet(option))
            continue;
        const QString role = MapRoles::roleOfSpelling(spelling);
        if (maps.contains(role))
            return usageError(QStringLiteral("--%1 and --%2 both give the %3 map").arg(spellingOf.value(role), spelling, role));
        // maps[role] creates the entry that parseSource fills, which is also what the contains
        // check above finds on a later spelling.
        if (const Result source = PackArguments::parseSource(parser.value(option), &maps[role]); !source)
            return stop(source.prefixed(QStringLiteral("--%1: ").arg(spelling)));
        spellingOf.insert(role, spelling);
    }
    if (const Result assigned = preset->assign(maps, &request); !assigned)
        return stop(assigned);
    // The preset's depth goes in first, as the value readDepth starts from.
    request.depth = preset->depth;
    if (const Result depth = readDepth(parser, &request.depth); !depth)
        return stop(depth);
    // Needs the final depth, so it follows readDepth, and it must precede runPack, where
    // GpuArguments::read works on the same gpu field.
    if (ImageFormats::isGpuTexture(parser.value(QStringLiteral("output"))))
        request.gpu = GpuArguments::presetDefaults(*preset, request.depth);
    return runPack(parser, &request);
}
