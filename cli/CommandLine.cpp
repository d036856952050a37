#include "cli/CommandLine.h"

#include "cli/BatchSession.h"
#include "cli/ContentKey.h"
#include "cli/GpuArguments.h"
#include "cli/ImageCheck.h"
#include "pack/ChannelLetters.h"
#include "cli/KeyRecord.h"
#include "cli/MapFolder.h"
#include "pack/MapRoles.h"
#include "base/MemoryBudget.h"
#include "base/MessageHandler.h"
#include "cli/Manifest.h"
#include "cli/PackArguments.h"
#include "cli/Report.h"
#include "cli/Shard.h"
#include "imageio/OutputFormats.h"
#include "imageio/SourceImageReader.h"
#include "pack/Packer.h"
#include "pack/PresetLibrary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kMaxJobs = 1024;

const char kDescription[] =
    "Packs grayscale maps into the channels of one texture, splits packed textures and\n"
    "packs many texture sets in one go, exactly as the Vantrel desktop program does.\n\n"
    "Commands:\n"
    "  pack -r SRC -g SRC -b SRC [-a SRC] [--alpha] [--invert CHANNELS] [--size W[xH]] [--depth 8|16] -o OUT\n"
    "  pack --preset NAME --ROLE SRC ... [--size W[xH]] [--depth 8|16] -o OUT\n"
    "  split IN [--alpha] [--depth 8|16] -o PREFIX\n"
    "  batch MANIFEST [--depth 8|16] [--jobs N] [SHARING]\n"
    "  batch-dir DIR --preset NAME [-o OUTDIR] [--format FORMAT] [--depth 8|16] [--dry-run] [--skip-unchanged]\n"
    "            [--jobs N] [SHARING]\n"
    "  presets\n"
    "  verify PACKED [--tolerance N] SOURCES  (the sources as pack takes them, without -o)\n"
    "  info FILE [--json]\n"
    "Each takes --compression fast|default|small for its PNG outputs (default: default)\n"
    "and --max-memory MB, the memory budget a pack must fit in. Presets come built in;\n"
    "--preset-file FILE adds one, and names it if --preset is not given.\n"
    "A .dds or .ktx2 output is a GPU-ready texture: pack, batch and batch-dir take --encoding\n"
    "bc1|bc3|bc4|bc5|bc7|none, --quality fast|default|best, --mips (--mip-filter box|kaiser,\n"
    "--mip-edge clamp|wrap, --alpha-coverage REF), --dds-header legacy|dx10 and\n"
    "--supercompression none|zstd (.ktx2); a preset names its own encoding and mipmaps.\n\n"
    "SRC is FILE or FILE:c, c being the component to read (r, g, b or a; default r), or =V,\n"
    "a constant: 0 to 255, or 0.0 to 1.0 with a decimal point (a file named '=...' is ./=...).\n"
    "An OpenEXR FILE is mapped onto 16 bits from its own minimum to maximum, or from LOW to\n"
    "HIGH given as FILE[:c]@LOW..HIGH. --depth 16 writes 16 bits per channel (PNG or TIFF).\n"
    "SHARING: [--shard K/N | --shard-count N] [--report FILE] [--progress json]; without\n"
    "--shard, a Slurm array task takes its part from SLURM_ARRAY_TASK_ID.\n"
    "Run 'vantrel-cli COMMAND --help' for a command's options.";

bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(fileno(stderr));
#endif
}

QCommandLineOption valueOption(const QString &name, const QString &description, const QString &valueName)
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

QCommandLineOption maxMemoryOption()
{
    return valueOption(QStringLiteral("max-memory"),
                       QStringLiteral("Memory budget in MB (default: half the machine's memory, here %1).")
                           .arg(MemoryBudget::megabytes(MemoryBudget::machineDefault())),
                       QStringLiteral("MB"));
}

// Shown only under --verbose: the toolkit's and its decoders' warnings would otherwise add
// stray lines to the one-line messages.
std::atomic<bool> g_showToolkitMessages{false};

void toolkitMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_showToolkitMessages)
        std::fprintf(stderr, "%s: warning: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(message));
}

QCommandLineOption presetOption()
{
    return valueOption(QStringLiteral("preset"), QStringLiteral("Engine layout (see 'vantrel-cli presets')."),
                       QStringLiteral("NAME"));
}

QCommandLineOption presetFileOption()
{
    return valueOption(QStringLiteral("preset-file"), QStringLiteral("Add the preset in this JSON file."),
                       QStringLiteral("FILE"));
}

QCommandLineOption jobsOption(const QString &what)
{
    return valueOption(QStringLiteral("jobs"), QStringLiteral("%1 packed at once (default: the number of cores).").arg(what),
                       QStringLiteral("N"));
}

QCommandLineOption sizeOption()
{
    return valueOption(QStringLiteral("size"),
                       QStringLiteral("Output size, 1 to %1 (default: the largest source file).").arg(MemoryBudget::kMaxSide),
                       QStringLiteral("W[xH]"));
}

QCommandLineOption outputOption(const QString &description, const QString &valueName)
{
    return QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, description, valueName);
}

// Whether the arguments name a preset: the pack then takes maps by role, not by channel.
bool namesPreset(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option == QLatin1String("--preset") || option == QLatin1String("--preset-file"))
            return true;
    }
    return false;
}

// One option per spelling of each role; --alpha stays the RGBA switch, so "alpha" is not
// among them. Only the roles' own names are listed in the help.
QList<QCommandLineOption> roleOptions()
{
    QList<QCommandLineOption> options;
    for (const QString &role : MapRoles::roles()) {
        for (const QString &spelling : MapRoles::spellingsOf(role)) {
            if (spelling == QLatin1String("alpha"))
                continue;
            QCommandLineOption option(spelling, QStringLiteral("The %1 map.").arg(role), QStringLiteral("SRC"));
            if (spelling != role)
                option.setFlags(QCommandLineOption::HiddenFromHelp);
            options.append(option);
        }
    }
    return options;
}

QCommandLineOption depthOption()
{
    return valueOption(QStringLiteral("depth"),
                       QStringLiteral("Bits per channel of the output: 8 or 16 (PNG and TIFF only; default 8)."),
                       QStringLiteral("BITS"));
}

QCommandLineOption compressionOption()
{
    return valueOption(QStringLiteral("compression"),
                       QStringLiteral("PNG compression: fast, default or small (slowest, smallest)."),
                       QStringLiteral("LEVEL"));
}

QByteArrayList outputsOf(const QList<BatchItem> &items)
{
    QByteArrayList outputs;
    for (const BatchItem &item : items)
        outputs.append(item.row.request.output.toUtf8());
    return outputs;
}

QList<BatchItem> pick(const QList<BatchItem> &items, const QList<int> &taken)
{
    QList<BatchItem> picked;
    for (int index : taken)
        picked.append(items[index]);
    return picked;
}

// How a batch is shared out over processes and how it tells what it did.
QList<QCommandLineOption> sharingOptions()
{
    return {valueOption(QStringLiteral("shard"),
                        QStringLiteral("Take part K of N: the sets, ordered by output path, whose position modulo N is "
                                       "K - 1 (default: the Slurm array task's part, or the whole)."),
                        QStringLiteral("K/N")),
            valueOption(QStringLiteral("shard-count"),
                        QStringLiteral("Take part JOB_COMPLETION_INDEX + 1 of N (a Kubernetes indexed job)."),
                        QStringLiteral("N")),
            valueOption(QStringLiteral("report"), QStringLiteral("Write what was done as one JSON document."),
                        QStringLiteral("FILE")),
            valueOption(QStringLiteral("progress"),
                        QStringLiteral("json: one JSON line per finished set on the error stream."),
                        QStringLiteral("FORMAT"))};
}

// A preset as `presets` lists it: its channels, its output and the documentation it follows.
QString describePreset(const Preset &preset)
{
    QStringList lines{QStringLiteral("%1: %2").arg(preset.name, preset.description)};
    for (int index = 0; index < (preset.useAlpha ? 4 : 3); ++index) {
        const PresetChannel &channel = preset.channels[size_t(index)];
        QStringList parts;
        if (!channel.invertedFrom.isEmpty())
            parts.append(QStringLiteral("or %1, inverted").arg(channel.invertedFrom.join(QStringLiteral(", "))));
        parts.append(channel.fill < 0 ? QStringLiteral("required") : QStringLiteral("default %1").arg(channel.fill));
        lines.append(preset.channelHeading(index) + QStringLiteral("  ") + parts.join(QStringLiteral("; ")));
    }
    lines.append(QStringLiteral("  output  <base>%1.%2, %3, %4 bits per channel")
                     .arg(preset.suffix, preset.format.isEmpty() ? QStringLiteral("png") : preset.format,
                          preset.useAlpha ? QStringLiteral("RGBA") : QStringLiteral("RGB"))
                     .arg(preset.depth));
    if (!preset.import.isEmpty())
        lines.append(QStringLiteral("  import  %1").arg(preset.import));
    if (!preset.documentation.isEmpty())
        lines.append(QStringLiteral("  follows %1").arg(preset.documentation));
    lines.append(QStringLiteral("  gpu     %1 in .dds and .ktx2").arg(preset.describeGpu()));
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

} // namespace

// The options every command takes.
struct CommonOptions
{
    explicit CommonOptions(QCommandLineParser &parser)
        : help(parser.addHelpOption()), version(parser.addVersionOption()),
          verbose(QStringLiteral("verbose"), QStringLiteral("Report what is written, and notes."))
    {
        parser.setApplicationDescription(QString::fromLatin1(kDescription));
        parser.addOption(verbose);
    }

    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption verbose;
};

CommandLine::CommandLine(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

int CommandLine::run(const QStringList &arguments)
{
    QCommandLineParser probe;
    probe.parse(arguments);
    const QString command = probe.positionalArguments().value(0);
    if (command == QLatin1String("pack"))
        return pack(arguments);
    if (command == QLatin1String("split"))
        return split(arguments);
    if (command == QLatin1String("batch"))
        return batch(arguments);
    if (command == QLatin1String("batch-dir"))
        return batchDir(arguments);
    if (command == QLatin1String("presets"))
        return presets(arguments);
    if (command == QLatin1String("verify"))
        return verify(arguments);
    if (command == QLatin1String("info"))
        return info(arguments);

    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("pack, split, batch, batch-dir, presets, verify or info"));
    if (const Result read = parse(parser, common, arguments); !read)
        return stop(read);
    return usageError(command.isEmpty() ? QStringLiteral("no command given (pack, split, batch, batch-dir, presets, verify or info)")
                                        : QStringLiteral("unknown command '%1'").arg(command));
}

Result CommandLine::parse(QCommandLineParser &parser, const CommonOptions &common, const QStringList &arguments)
{
    if (!parser.parse(arguments))
        return Result::failure(parser.errorText());
    if (parser.isSet(common.help) || parser.isSet(QStringLiteral("help-all"))) {
        m_out << parser.helpText();
        return Result::cancelled();
    }
    if (parser.isSet(common.version)) {
        m_out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return Result::cancelled();
    }
    m_verbose = parser.isSet(common.verbose);
    g_showToolkitMessages = m_verbose;
    // Taking the last of two values would silently drop the other one.
    for (const QString &name : parser.optionNames()) {
        if (parser.values(name).size() > 1)
            return Result::failure(QStringLiteral("%1%2 is given more than once (%3)")
                                       .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name,
                                            parser.values(name).join(QStringLiteral(", "))));
    }
    return Result();
}

void CommandLine::routeToolkitMessages()
{
    MessageHandler::setSink(toolkitMessage);
}

Result CommandLine::readMaxMemory(const QCommandLineParser &parser)
{
    constexpr qint64 kMaxMegabytes = qint64(1) << 30;
    if (!parser.isSet(QStringLiteral("max-memory")))
        return Result();
    bool numeric = false;
    const qint64 megabytes = parser.value(QStringLiteral("max-memory")).toLongLong(&numeric);
    if (!numeric || megabytes < 1 || megabytes > kMaxMegabytes)
        return Result::failure(QStringLiteral("--max-memory: '%1' is not a number of megabytes from 1 to %2")
                                   .arg(parser.value(QStringLiteral("max-memory")))
                                   .arg(kMaxMegabytes));
    MemoryBudget::setBytes(megabytes * 1024 * 1024);
    return Result();
}

Result CommandLine::readCompression(const QCommandLineParser &parser, PngWriter::Compression *compression)
{
    if (!parser.isSet(QStringLiteral("compression")))
        return Result();
    return PackArguments::parseCompression(parser.value(QStringLiteral("compression")), compression)
        .prefixed(QStringLiteral("--compression: "));
}

Result CommandLine::readDepth(const QCommandLineParser &parser, int *depth)
{
    if (!parser.isSet(QStringLiteral("depth")))
        return Result();
    return PackArguments::parseDepth(parser.value(QStringLiteral("depth")), depth).prefixed(QStringLiteral("--depth: "));
}

Result CommandLine::readCommon(QCommandLineParser &parser, const CommonOptions &common, const QStringList &arguments,
                               int expected, const QString &whenMissing, PngWriter::Compression *compression)
{
    Result read = parse(parser, common, arguments);
    if (read)
        read = checkArguments(parser, expected, whenMissing);
    if (read)
        read = readCompression(parser, compression);
    if (read)
        read = readMaxMemory(parser);
    return read;
}

Result CommandLine::checkArguments(const QCommandLineParser &parser, int expected, const QString &whenMissing)
{
    // The first positional argument is the command itself.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() - 1 < expected)
        return Result::failure(whenMissing);
    if (positional.size() - 1 > expected)
        return Result::failure(QStringLiteral("unexpected argument '%1'").arg(positional.at(expected + 1)));
    return Result();
}

int CommandLine::pack(const QStringList &arguments)
{
    if (namesPreset(arguments))
        return packWithPreset(arguments);
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("pack"), QStringLiteral("Pack up to four maps into one texture."));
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
    Result read = readCommon(parser, common, arguments, 0, QString(), &request.compression);
    if (read)
        read = readDepth(parser, &request.depth);
    if (!read)
        return stop(read);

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
    if (parser.isSet(QStringLiteral("size"))) {
        if (const Result read = PackArguments::parseSize(parser.value(QStringLiteral("size")), &request->size); !read)
            return stop(read.prefixed(QStringLiteral("--size: ")));
    }
    if (!m_verifyTarget.isEmpty()) {
        if (parser.isSet(QStringLiteral("output")))
            return usageError(QStringLiteral("verify writes nothing: -o is not taken"));
        request->output = QStringLiteral("verify.png");
    } else {
        request->output = parser.value(QStringLiteral("output"));
    }
    if (const Result gpu = GpuArguments::read(parser, &request->gpu); !gpu)
        return stop(gpu);
    if (const Result consistent = PackArguments::checkConsistent(*request); !consistent)
        return stop(consistent);
    if (!m_verifyTarget.isEmpty())
        return verifyPack(*request);
    return finish(JobResult::guarded([&] { return Packer::run(*request); }));
}

int CommandLine::split(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("split"), QStringLiteral("Write a packed texture's channels."));
    parser.addPositionalArgument(QStringLiteral("IN"), QStringLiteral("The packed texture."));
    const QCommandLineOption alpha(QStringLiteral("alpha"), QStringLiteral("Write the alpha channel too."));
    const QCommandLineOption output = outputOption(
        QStringLiteral("Prefix of the files PREFIX_r.png, PREFIX_g.png, ...; a prefix ending in .tif or .tiff "
                       "writes PREFIX_r.tif, ..."),
        QStringLiteral("PREFIX"));
    parser.addOptions({alpha, output, depthOption(), compressionOption(), maxMemoryOption()});
    PngWriter::Compression compression = PngWriter::Compression::Default;
    int depth = 8;
    Result read = readCommon(parser, common, arguments, 1, QStringLiteral("split needs the packed texture to read"),
                             &compression);
    if (read)
        read = readDepth(parser, &depth);
    if (!read)
        return stop(read);
    const QString input = parser.positionalArguments().at(1);
    if (parser.value(output).isEmpty())
        return usageError(QStringLiteral("no output prefix given (-o PREFIX)"));
    for (const QString &name : {input, parser.value(output)}) {
        if (const Result named = PackArguments::checkFileName(name); !named)
            return usageError(named.reason());
    }

    return finish(JobResult::guarded(
        [&] { return Packer::split(input, parser.value(output), parser.isSet(alpha), depth, compression); }));
}

int CommandLine::batch(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("batch"), QStringLiteral("Pack every set of a manifest."));
    parser.addPositionalArgument(QStringLiteral("MANIFEST"),
                                 QStringLiteral("CSV with the header out,r,g,b,a,alpha,invert,size[,depth]."));
    parser.addOptions({jobsOption(QStringLiteral("Sets")), depthOption(), compressionOption(), maxMemoryOption()});
    parser.addOptions(sharingOptions());
    parser.addOptions(GpuArguments::options());
    PngWriter::Compression compression = PngWriter::Compression::Default;
    GpuTextureOptions gpu;
    Sharing sharing;
    int depth = 8;
    Result read = readCommon(parser, common, arguments, 1, QStringLiteral("batch needs a manifest"), &compression);
    if (read)
        read = GpuArguments::read(parser, &gpu);
    if (read)
        read = readJobs(parser, &sharing.session.workers);
    if (read)
        read = readDepth(parser, &depth);
    if (read)
        read = readSharing(parser, &sharing);
    if (!read)
        return stop(read);
    const QString manifest = parser.positionalArguments().at(1);

    QList<ManifestRow> rows;
    if (const Result manifestRead = Manifest::read(manifest, &rows, depth); !manifestRead)
        return failure(manifestRead.reason());
    QList<BatchItem> items;
    for (ManifestRow &row : rows) {
        row.request.compression = compression;
        GpuArguments::applyToRow(gpu, &row.request, &row.error);
        const QString output = row.request.output.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.request.output);
        BatchItem item;
        item.name = QStringLiteral("line %1").arg(row.line);
        item.label = item.name + output;
        item.row = row;
        items.append(item);
    }
    sharing.session.digestInputs = !sharing.report.isEmpty();
    BatchSession session(pick(items, sharing.shard.select(outputsOf(items))), sharing.session, m_err);
    session.checkOutputs();
    return runSession(QStringLiteral("batch"), sharing, session);
}

int CommandLine::batchDir(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("batch-dir"),
                                 QStringLiteral("Pack every set of maps in a folder with a preset."));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The folder of maps, named by role."));
    const QCommandLineOption output = outputOption(QStringLiteral("Folder of the packed textures (default: DIR)."),
                                                   QStringLiteral("OUTDIR"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the plan; write nothing."));
    const QCommandLineOption skipUnchanged(
        QStringLiteral("skip-unchanged"),
        QStringLiteral("Skip sets whose output is, byte for byte, what was written from the same map contents, "
                       "preset and options (as recorded in OUTDIR/%1).")
            .arg(KeyRecord::fileName()));
    parser.addOptions({presetOption(), presetFileOption(), output, depthOption(), dryRun, skipUnchanged,
                       jobsOption(QStringLiteral("Sets")), compressionOption(), maxMemoryOption()});
    parser.addOptions(sharingOptions());
    parser.addOptions(GpuArguments::options());
    parser.addOption(GpuArguments::formatOption());
    PngWriter::Compression compression = PngWriter::Compression::Default;
    GpuTextureOptions gpu;
    QString format;
    Sharing sharing;
    PresetLibrary library;
    const Preset *preset = nullptr;
    Result read = readCommon(parser, common, arguments, 1, QStringLiteral("batch-dir needs the folder of maps"), &compression);
    if (read)
        read = readJobs(parser, &sharing.session.workers);
    if (read)
        read = readSharing(parser, &sharing);
    if (read)
        read = readPreset(parser, &library, &preset);
    int depth = preset ? preset->depth : 8;
    if (read)
        read = readDepth(parser, &depth);
    if (read) {
        format = preset->format;
        read = GpuArguments::readFormat(parser, &format);
    }
    if (read && GpuTextureOptions::suffixes().contains(format))
        gpu = GpuArguments::presetDefaults(*preset, depth);
    if (read)
        read = GpuArguments::read(parser, &gpu);
    if (!read)
        return stop(read);
    const QString folder = parser.positionalArguments().at(1);
    FolderPlan plan;
    QStringList outputSuffixes;
    for (const Preset &each : library.presets())
        outputSuffixes.append(each.suffix);
    if (const Result planned = MapFolder::plan(folder, *preset, outputSuffixes,
                                               parser.isSet(output) ? parser.value(output) : folder, &plan);
        !planned)
        return failure(planned.reason());
    for (MapSet &set : plan.sets) {
        set.request.depth = depth;
        if (!format.isEmpty())
            set.request.output = GpuArguments::withSuffix(set.request.output, format);
        GpuArguments::applyToRow(gpu, &set.request, &set.error);
    }
    if (plan.sets.isEmpty())
        return failure(QStringLiteral("'%1': no file is named for a role preset '%2' takes (%3)")
                           .arg(folder, preset->name, preset->acceptedRoles().join(QStringLiteral(", "))));
    QList<BatchItem> items;
    for (const MapSet &set : std::as_const(plan.sets)) {
        BatchItem item;
        item.name = set.base;
        item.label = QStringLiteral("set '%1' (%2)").arg(set.base, set.request.output);
        item.row = ManifestRow{int(items.size()) + 1, set.request, set.error};
        item.row.request.compression = compression;
        item.caution = set.sizes;
        items.append(item);
    }
    sharing.session.skipUnchanged = parser.isSet(skipUnchanged);
    sharing.session.recordOutputs = !parser.isSet(dryRun);
    sharing.session.digestInputs = !sharing.report.isEmpty();
    sharing.session.presetContent = ContentKey::presetContent(*preset);
    const QList<int> taken = sharing.shard.select(outputsOf(items));
    BatchSession session(pick(items, taken), sharing.session, m_err);
    session.checkOutputs();
    if (parser.isSet(dryRun))
        return describePlan(plan, taken, session.items(), sharing.shard, *preset);
    if (parser.isSet(output) && !QDir().mkpath(parser.value(output)))
        return failure(QStringLiteral("'%1': the output folder cannot be made: %2")
                           .arg(parser.value(output), qt_error_string(errno)));
    return runSession(QStringLiteral("batch-dir"), sharing, session);
}

int CommandLine::describePlan(const FolderPlan &plan, const QList<int> &taken, const QList<BatchItem> &items,
                              const Shard &shard, const Preset &preset)
{
    FolderPlan part = plan;
    part.sets.clear();
    for (int index = 0; index < taken.size(); ++index) {
        part.sets.append(plan.sets[taken[index]]);
        part.sets.last().unchanged = items[index].status == BatchItem::Status::Skipped;
    }
    if (!shard.isWhole())
        m_out << QStringLiteral("shard %1: %2 of %3 sets\n").arg(shard.text()).arg(part.sets.size()).arg(plan.sets.size());
    m_out << MapFolder::describe(part, preset);
    m_out.flush();
    const bool packable = std::all_of(part.sets.cbegin(), part.sets.cend(), [](const MapSet &set) { return set.error.isEmpty(); });
    return packable ? Success : Failed;
}

int CommandLine::runSession(const QString &command, const Sharing &sharing, BatchSession &session)
{
    QElapsedTimer timer;
    timer.start();
    session.run();
    const Result recorded = session.recordOutputs();
    int exitCode = summarize(session.items());
    if (!recorded)
        exitCode = failure(recorded.reason());
    if (sharing.report.isEmpty())
        return exitCode;
    const QByteArray report = Report::document(command, sharing.shard, session.items(), exitCode, timer.elapsed());
    const Result written = Report::write(sharing.report, report);
    return written ? exitCode : failure(written.reason());
}

int CommandLine::summarize(const QList<BatchItem> &items)
{
    int counts[4] = {};
    for (const BatchItem &item : items) {
        ++counts[int(item.status)];
        if (item.status == BatchItem::Status::Packed)
            printNotes(item.notes);
        if (m_verbose && item.status == BatchItem::Status::Skipped)
            m_out << QStringLiteral("unchanged '%1'").arg(item.row.request.output) << '\n';
    }
    m_out.flush();
    const int failed = counts[int(BatchItem::Status::Failed)];
    const int skipped = counts[int(BatchItem::Status::Skipped)];
    m_err << QStringLiteral("%1 packed, %2 failed").arg(counts[int(BatchItem::Status::Packed)]).arg(failed)
          << (skipped ? QStringLiteral(", %1 unchanged").arg(skipped) : QString()) << '\n';
    for (const BatchItem &item : items) {
        if (item.status == BatchItem::Status::Failed)
            m_err << QStringLiteral("%1: %2").arg(item.label, item.reason) << '\n';
    }
    for (const BatchItem &item : items) {
        if (item.status == BatchItem::Status::Packed && !item.caution.isEmpty())
            m_err << QStringLiteral("%1: %2").arg(item.label, item.caution) << '\n';
    }
    m_err.flush();
    return failed ? Failed : Success;
}

Result CommandLine::readSharing(const QCommandLineParser &parser, Sharing *sharing)
{
    const QString countText = parser.value(QStringLiteral("shard-count"));
    if (parser.isSet(QStringLiteral("shard")) && parser.isSet(QStringLiteral("shard-count")))
        return Result::failure(QStringLiteral("--shard and --shard-count both choose the part: give one"));
    if (parser.isSet(QStringLiteral("shard"))) {
        if (const Result read = Shard::parse(parser.value(QStringLiteral("shard")), &sharing->shard); !read)
            return read.prefixed(QStringLiteral("--shard: "));
    } else {
        Shard counted;
        if (parser.isSet(QStringLiteral("shard-count")) && !Shard::parse(QStringLiteral("1/") + countText, &counted))
            return Result::failure(QStringLiteral("--shard-count: '%1' is not a number of parts").arg(countText));
        const int shardCount = parser.isSet(QStringLiteral("shard-count")) ? counted.count : 0;
        if (const Result read = Shard::fromEnvironment(Shard::processEnvironment(), shardCount, &sharing->shard); !read)
            return read;
    }
    const QString progress = parser.value(QStringLiteral("progress"));
    if (parser.isSet(QStringLiteral("progress")) && progress != QLatin1String("json"))
        return Result::failure(QStringLiteral("--progress: '%1' is not json").arg(progress));
    sharing->session.progressJson = parser.isSet(QStringLiteral("progress"));
    sharing->session.progressCount = !sharing->session.progressJson && stderrIsTerminal();
    sharing->report = parser.value(QStringLiteral("report"));
    if (parser.isSet(QStringLiteral("report")) && sharing->report.isEmpty())
        return Result::failure(QStringLiteral("--report: no file name"));
    return Result();
}

int CommandLine::packWithPreset(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("pack"), QStringLiteral("Pack maps, given by role, as a preset lays them out."));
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
        if (const Result read = readPreset(parser, &library, &preset); !read)
            return stop(read);
        return usageError(QStringLiteral("unknown option '%1': preset '%2' takes %3")
                              .arg(parser.unknownOptionNames().constFirst(), preset->name, preset->describeOptions()));
    }
    Result read = readCommon(parser, common, arguments, 0, QString(), &request.compression);
    if (read)
        read = readPreset(parser, &library, &preset);
    if (!read)
        return stop(read);

    QHash<QString, SlotSource> maps;
    QHash<QString, QString> spellingOf;
    for (const QCommandLineOption &option : roles) {
        const QString spelling = option.names().constFirst();
        if (!parser.isSet(option))
            continue;
        const QString role = MapRoles::roleOfSpelling(spelling);
        if (maps.contains(role))
            return usageError(QStringLiteral("--%1 and --%2 both give the %3 map").arg(spellingOf.value(role), spelling, role));
        if (const Result source = PackArguments::parseSource(parser.value(option), &maps[role]); !source)
            return stop(source.prefixed(QStringLiteral("--%1: ").arg(spelling)));
        spellingOf.insert(role, spelling);
    }
    if (const Result assigned = preset->assign(maps, &request); !assigned)
        return stop(assigned);
    request.depth = preset->depth;
    if (const Result depth = readDepth(parser, &request.depth); !depth)
        return stop(depth);
    if (GpuTextureOptions::isGpuPath(parser.value(QStringLiteral("output"))))
        request.gpu = GpuArguments::presetDefaults(*preset, request.depth);
    return runPack(parser, &request);
}

int CommandLine::presets(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("presets"), QStringLiteral("List the presets and their channels."));
    parser.addOption(presetFileOption());
    PresetLibrary library;
    Result read = parse(parser, common, arguments);
    if (read)
        read = checkArguments(parser, 0, QString());
    if (read)
        read = readPresetFile(parser, &library);
    if (!read)
        return stop(read);
    for (const Preset &preset : library.presets())
        m_out << describePreset(preset);
    m_out.flush();
    return Success;
}

// verify PACKED [--tolerance N] and the sources as pack takes them: PACKED and the tolerance
// are taken out, the rest is parsed as pack parses it.
int CommandLine::verify(const QStringList &arguments)
{
    QStringList rest = arguments;
    const int at = arguments.indexOf(QStringLiteral("verify"));
    const QString target = arguments.value(at + 1);
    if (target.isEmpty() || target.startsWith(QLatin1Char('-')))
        return usageError(QStringLiteral("verify needs the packed file first (verify PACKED SOURCES)"));
    rest.replace(at, QStringLiteral("pack"));
    rest.removeAt(at + 1);
    const int option = rest.indexOf(QStringLiteral("--tolerance"));
    if (option >= 0) {
        bool numeric = false;
        m_tolerance = rest.value(option + 1).toInt(&numeric);
        if (!numeric || m_tolerance < 0 || m_tolerance > 255)
            return usageError(QStringLiteral("--tolerance: '%1' is not a number from 0 to 255").arg(rest.value(option + 1)));
        rest.remove(option, 2);
    }
    m_verifyTarget = target;
    return pack(rest);
}

int CommandLine::verifyPack(const PackRequest &request)
{
    QImage held;
    if (const Result read = SourceImageReader::read(m_verifyTarget, &held); !read)
        return failure(QStringLiteral("'%1': cannot be read: %2").arg(m_verifyTarget, read.reason()));
    QTemporaryDir scratch;
    PackRequest toScratch = request;
    toScratch.output = scratch.filePath(QStringLiteral("expected.png"));
    toScratch.compression = PngWriter::Compression::Fast;
    if (!scratch.isValid())
        return failure(QStringLiteral("no temporary folder for the expected texture"));
    const JobResult result = JobResult::guarded([&] { return Packer::run(toScratch); });
    if (!result.ok())
        return failure(result.result.reason());
    QImage expected;
    if (const Result read = SourceImageReader::read(toScratch.output, &expected); !read)
        return failure(QStringLiteral("'%1': cannot be read: %2").arg(toScratch.output, read.reason()));
    if (expected.size() != held.size())
        return failure(QStringLiteral("'%1' is %2 x %3; packing the sources gives %4 x %5")
                           .arg(m_verifyTarget)
                           .arg(held.width())
                           .arg(held.height())
                           .arg(expected.width())
                           .arg(expected.height()));
    const QList<ImageCheck::Difference> differences = ImageCheck::compare(expected, held, m_tolerance);
    for (const ImageCheck::Difference &difference : differences)
        m_err << QStringLiteral("'%1': channel %2: %3 pixels differ by more than %4, by up to %5")
                     .arg(m_verifyTarget)
                     .arg(ChannelLetters::of(difference.channel))
                     .arg(difference.pixels)
                     .arg(m_tolerance)
                     .arg(difference.largest)
              << '\n';
    m_err.flush();
    if (m_verbose && differences.isEmpty())
        m_out << QStringLiteral("'%1' holds what the sources pack into").arg(m_verifyTarget) << '\n';
    m_out.flush();
    return differences.isEmpty() ? Success : Failed;
}

int CommandLine::info(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("info"), QStringLiteral("Describe an image and its channels."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The image."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    parser.addOptions({json, maxMemoryOption()});
    Result read = parse(parser, common, arguments);
    if (read)
        read = checkArguments(parser, 1, QStringLiteral("info needs the file to describe"));
    if (read)
        read = readMaxMemory(parser);
    if (!read)
        return stop(read);
    const QString file = parser.positionalArguments().at(1);
    QImage image;
    if (const Result decoded = SourceImageReader::read(file, &image); !decoded)
        return failure(QStringLiteral("'%1': cannot be read: %2").arg(file, decoded.reason()));
    m_out << ImageCheck::describe(image, file, parser.isSet(json));
    m_out.flush();
    return Success;
}

Result CommandLine::readJobs(const QCommandLineParser &parser, int *workers)
{
    bool numeric = true;
    const QString jobs = parser.value(QStringLiteral("jobs"));
    *workers = parser.isSet(QStringLiteral("jobs")) ? jobs.toInt(&numeric) : QThread::idealThreadCount();
    if (numeric && *workers >= 1 && *workers <= kMaxJobs)
        return Result();
    return Result::failure(QStringLiteral("--jobs: '%1' is not a number from 1 to %2").arg(jobs).arg(kMaxJobs));
}

Result CommandLine::readPresetFile(const QCommandLineParser &parser, PresetLibrary *library)
{
    if (!parser.isSet(QStringLiteral("preset-file")))
        return Result();
    return library->addFile(parser.value(QStringLiteral("preset-file"))).prefixed(QStringLiteral("--preset-file: "));
}

// The preset --preset names, or else the one --preset-file adds.
Result CommandLine::readPreset(const QCommandLineParser &parser, PresetLibrary *library, const Preset **preset)
{
    if (const Result read = readPresetFile(parser, library); !read)
        return read;
    QString name = parser.value(QStringLiteral("preset"));
    if (name.isEmpty() && parser.isSet(QStringLiteral("preset-file")))
        name = library->presets().constLast().name;
    if (name.isEmpty())
        return Result::failure(QStringLiteral("no preset given (--preset NAME; presets: %1)").arg(library->names()));
    *preset = library->find(name);
    if (*preset)
        return Result();
    return Result::failure(QStringLiteral("--preset: unknown preset '%1' (presets: %2)").arg(name, library->names()));
}

int CommandLine::stop(const Result &result)
{
    return result.isCancelled() ? Success : usageError(result.reason());
}

int CommandLine::finish(const JobResult &result)
{
    if (!result.ok())
        return failure(result.result.reason());
    printNotes(result.notes);
    return Success;
}

int CommandLine::usageError(const QString &reason)
{
    m_err << QCoreApplication::applicationName() << ": " << reason << '\n'
          << "Try '" << QCoreApplication::applicationName() << " --help' for more information.\n";
    m_err.flush();
    return UsageError;
}

int CommandLine::failure(const QString &reason)
{
    m_err << QCoreApplication::applicationName() << ": " << reason << '\n';
    m_err.flush();
    return Failed;
}

void CommandLine::printNotes(const QStringList &notes)
{
    if (!m_verbose)
        return;
    for (const QString &note : notes)
        m_out << note << '\n';
    m_out.flush();
}
