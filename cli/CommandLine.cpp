#include "cli/CommandLine.h"

#include "cli/BatchRunner.h"
#include "cli/MapFolder.h"
#include "pack/MapRoles.h"
#include "base/MemoryBudget.h"
#include "cli/Manifest.h"
#include "cli/PackArguments.h"
#include "pack/PackJob.h"
#include "pack/PresetLibrary.h"
#include "pack/SplitJob.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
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
    "  pack -r SRC -g SRC -b SRC [-a SRC] [--alpha] [--invert CHANNELS] [--size W[xH]] -o OUT\n"
    "  pack --preset NAME --ROLE SRC ... [--size W[xH]] -o OUT\n"
    "  split IN [--alpha] -o PREFIX\n"
    "  batch MANIFEST [--jobs N]\n"
    "  batch-dir DIR --preset NAME [-o OUTDIR] [--dry-run] [--skip-unchanged] [--jobs N]\n"
    "  presets\n"
    "Each takes --compression fast|default|small for its PNG outputs (default: default)\n"
    "and --max-memory MB, the memory budget a pack must fit in. Presets come built in;\n"
    "--preset-file FILE adds one, and names it if --preset is not given.\n\n"
    "SRC is FILE or FILE:c, c being the component to read (r, g, b or a; default r), or =V,\n"
    "a constant: 0 to 255, or 0.0 to 1.0 with a decimal point (a file named '=...' is ./=...).\n"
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
                       QStringLiteral("Output size, 1 to 16384 (default: the largest source file)."),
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

QCommandLineOption compressionOption()
{
    return valueOption(QStringLiteral("compression"),
                       QStringLiteral("PNG compression: fast, default or small (slowest, smallest)."),
                       QStringLiteral("LEVEL"));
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
    lines.append(QStringLiteral("  output  <base>%1.png, %2").arg(preset.suffix, preset.useAlpha ? QStringLiteral("RGBA") : QStringLiteral("RGB")));
    if (!preset.documentation.isEmpty())
        lines.append(QStringLiteral("  follows %1").arg(preset.documentation));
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

    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("pack, split, batch, batch-dir or presets"));
    int exitCode = Success;
    if (!parse(parser, common, arguments, &exitCode))
        return exitCode;
    return usageError(command.isEmpty() ? QStringLiteral("no command given (pack, split, batch, batch-dir or presets)")
                                        : QStringLiteral("unknown command '%1'").arg(command));
}

bool CommandLine::parse(QCommandLineParser &parser, const CommonOptions &common, const QStringList &arguments,
                        int *exitCode)
{
    if (!parser.parse(arguments)) {
        *exitCode = usageError(parser.errorText());
        return false;
    }
    if (parser.isSet(common.help) || parser.isSet(QStringLiteral("help-all"))) {
        m_out << parser.helpText();
        *exitCode = Success;
        return false;
    }
    if (parser.isSet(common.version)) {
        m_out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        *exitCode = Success;
        return false;
    }
    m_verbose = parser.isSet(common.verbose);
    g_showToolkitMessages = m_verbose;
    // Taking the last of two values would silently drop the other one.
    for (const QString &name : parser.optionNames()) {
        if (parser.values(name).size() > 1) {
            *exitCode = usageError(QStringLiteral("%1%2 is given more than once (%3)")
                                       .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name,
                                            parser.values(name).join(QStringLiteral(", "))));
            return false;
        }
    }
    return true;
}

void CommandLine::routeToolkitMessages()
{
    qInstallMessageHandler(toolkitMessage);
}

bool CommandLine::readMaxMemory(const QCommandLineParser &parser, int *exitCode)
{
    constexpr qint64 kMaxMegabytes = qint64(1) << 30;
    if (!parser.isSet(QStringLiteral("max-memory")))
        return true;
    bool numeric = false;
    const qint64 megabytes = parser.value(QStringLiteral("max-memory")).toLongLong(&numeric);
    if (!numeric || megabytes < 1 || megabytes > kMaxMegabytes) {
        *exitCode = usageError(QStringLiteral("--max-memory: '%1' is not a number of megabytes from 1 to %2")
                                   .arg(parser.value(QStringLiteral("max-memory")))
                                   .arg(kMaxMegabytes));
        return false;
    }
    MemoryBudget::setBytes(megabytes * 1024 * 1024);
    return true;
}

bool CommandLine::readCompression(const QCommandLineParser &parser, PngWriter::Compression *compression,
                                  int *exitCode)
{
    QString error;
    if (!parser.isSet(QStringLiteral("compression"))
        || PackArguments::parseCompression(parser.value(QStringLiteral("compression")), compression, &error))
        return true;
    *exitCode = usageError(QStringLiteral("--compression: %1").arg(error));
    return false;
}

bool CommandLine::checkArguments(const QCommandLineParser &parser, int expected, const QString &whenMissing,
                                 int *exitCode)
{
    // The first positional argument is the command itself.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() - 1 < expected) {
        *exitCode = usageError(whenMissing);
        return false;
    }
    if (positional.size() - 1 > expected) {
        *exitCode = usageError(QStringLiteral("unexpected argument '%1'").arg(positional.at(expected + 1)));
        return false;
    }
    return true;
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
    const QCommandLineOption output = outputOption(QStringLiteral("Output file: .png, .tga or .bmp."), QStringLiteral("OUT"));
    for (const QCommandLineOption &option : sources)
        parser.addOption(option);
    // Listed for --help; a pack that names a preset is read by packWithPreset.
    parser.addOptions({alpha, invert, size, output, presetOption(), presetFileOption(), compressionOption(),
                       maxMemoryOption()});
    int exitCode = Success;
    PackRequest request;
    if (!parse(parser, common, arguments, &exitCode) || !checkArguments(parser, 0, QString(), &exitCode)
        || !readCompression(parser, &request.compression, &exitCode) || !readMaxMemory(parser, &exitCode))
        return exitCode;

    QString error;
    for (int index = 0; index < 4; ++index) {
        if (parser.isSet(sources[index])
            && !PackArguments::parseSource(parser.value(sources[index]), &request.sources[index], &error))
            return usageError(QStringLiteral("-%1: %2").arg(sources[index].names().first(), error));
    }
    request.useAlpha = parser.isSet(alpha);
    if (!PackArguments::parseChannels(parser.value(invert), &request.inverted, &error))
        return usageError(QStringLiteral("--invert: %1").arg(error));
    return runPack(parser, &request);
}

// Reads what every pack takes, --size and -o, checks the whole request and packs it.
int CommandLine::runPack(const QCommandLineParser &parser, PackRequest *request)
{
    QString error;
    if (parser.isSet(QStringLiteral("size")) && !PackArguments::parseSize(parser.value(QStringLiteral("size")), &request->size, &error))
        return usageError(QStringLiteral("--size: %1").arg(error));
    request->output = parser.value(QStringLiteral("output"));
    if (!PackArguments::checkConsistent(*request, &error))
        return usageError(error);
    return finish(JobResult::guarded([&] { return PackJob::run(*request); }));
}

int CommandLine::split(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("split"), QStringLiteral("Write a packed texture's channels."));
    parser.addPositionalArgument(QStringLiteral("IN"), QStringLiteral("The packed texture."));
    const QCommandLineOption alpha(QStringLiteral("alpha"), QStringLiteral("Write the alpha channel too."));
    const QCommandLineOption output = outputOption(QStringLiteral("Prefix of the files PREFIX_r.png, PREFIX_g.png, ..."),
                                                   QStringLiteral("PREFIX"));
    parser.addOptions({alpha, output, compressionOption(), maxMemoryOption()});
    int exitCode = Success;
    PngWriter::Compression compression = PngWriter::Compression::Default;
    if (!parse(parser, common, arguments, &exitCode)
        || !checkArguments(parser, 1, QStringLiteral("split needs the packed texture to read"), &exitCode)
        || !readCompression(parser, &compression, &exitCode) || !readMaxMemory(parser, &exitCode))
        return exitCode;
    const QString input = parser.positionalArguments().at(1);
    if (parser.value(output).isEmpty())
        return usageError(QStringLiteral("no output prefix given (-o PREFIX)"));
    QString error;
    if (!PackArguments::checkFileName(parser.value(output), &error))
        return usageError(error);

    return finish(JobResult::guarded([&] { return SplitJob::run(input, parser.value(output), parser.isSet(alpha), compression); }));
}

int CommandLine::batch(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("batch"), QStringLiteral("Pack every set of a manifest."));
    parser.addPositionalArgument(QStringLiteral("MANIFEST"),
                                 QStringLiteral("CSV with the header out,r,g,b,a,alpha,invert,size."));
    parser.addOptions({jobsOption(QStringLiteral("Sets")), compressionOption(), maxMemoryOption()});
    int exitCode = Success;
    PngWriter::Compression compression = PngWriter::Compression::Default;
    int workers = 0;
    if (!parse(parser, common, arguments, &exitCode)
        || !checkArguments(parser, 1, QStringLiteral("batch needs a manifest"), &exitCode)
        || !readCompression(parser, &compression, &exitCode) || !readMaxMemory(parser, &exitCode)
        || !readJobs(parser, &workers, &exitCode))
        return exitCode;
    const QString manifest = parser.positionalArguments().at(1);

    QList<ManifestRow> rows;
    QString error;
    if (!Manifest::read(manifest, &rows, &error))
        return failure(error);
    QStringList labels;
    for (ManifestRow &row : rows) {
        row.request.compression = compression;
        const QString output = row.request.output.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.request.output);
        labels.append(QStringLiteral("line %1%2").arg(row.line).arg(output));
    }
    return reportBatch(labels, runBatch(rows, workers), QString());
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
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print the plan; read and write nothing."));
    const QCommandLineOption skipUnchanged(QStringLiteral("skip-unchanged"),
                                           QStringLiteral("Skip sets whose output is newer than all their maps."));
    parser.addOptions({presetOption(), presetFileOption(), output, dryRun, skipUnchanged,
                       jobsOption(QStringLiteral("Sets")), compressionOption(), maxMemoryOption()});
    int exitCode = Success;
    PngWriter::Compression compression = PngWriter::Compression::Default;
    int workers = 0;
    PresetLibrary library;
    const Preset *preset = nullptr;
    if (!parse(parser, common, arguments, &exitCode)
        || !checkArguments(parser, 1, QStringLiteral("batch-dir needs the folder of maps"), &exitCode)
        || !readCompression(parser, &compression, &exitCode) || !readMaxMemory(parser, &exitCode)
        || !readJobs(parser, &workers, &exitCode) || !readPreset(parser, &library, &preset, &exitCode))
        return exitCode;
    const QString folder = parser.positionalArguments().at(1);
    FolderPlan plan;
    QString error;
    QStringList outputSuffixes;
    for (const Preset &each : library.presets())
        outputSuffixes.append(each.suffix);
    if (!MapFolder::plan(folder, *preset, outputSuffixes, parser.isSet(output) ? parser.value(output) : folder, &plan,
                         &error))
        return failure(error);
    if (parser.isSet(skipUnchanged))
        MapFolder::markUnchanged(&plan);
    if (parser.isSet(dryRun)) {
        m_out << MapFolder::describe(plan, *preset);
        m_out.flush();
    }
    if (plan.sets.isEmpty())
        return failure(QStringLiteral("'%1': no file is named for a role preset '%2' takes (%3)")
                           .arg(folder, preset->name, preset->acceptedRoles().join(QStringLiteral(", "))));
    if (parser.isSet(dryRun)) {
        const bool packable = std::all_of(plan.sets.cbegin(), plan.sets.cend(), [](const MapSet &set) { return set.error.isEmpty(); });
        return packable ? Success : Failed;
    }
    if (parser.isSet(output) && !QDir().mkpath(parser.value(output)))
        return failure(QStringLiteral("'%1': the output folder cannot be made: %2")
                           .arg(parser.value(output), qt_error_string(errno)));
    return packSets(plan, compression, workers);
}

int CommandLine::packSets(const FolderPlan &plan, PngWriter::Compression compression, int workers)
{
    QList<ManifestRow> rows;
    QStringList labels;
    int unchanged = 0;
    for (const MapSet &set : plan.sets) {
        if (set.unchanged) {
            ++unchanged;
            if (m_verbose)
                m_out << QStringLiteral("unchanged '%1'").arg(set.request.output) << '\n';
            continue;
        }
        ManifestRow row{int(rows.size()) + 1, set.request, set.error};
        row.request.compression = compression;
        rows.append(row);
        labels.append(QStringLiteral("set '%1' (%2)").arg(set.base, set.request.output));
    }
    return reportBatch(labels, runBatch(rows, workers),
                       unchanged ? QStringLiteral(", %1 unchanged").arg(unchanged) : QString());
}

QList<JobResult> CommandLine::runBatch(const QList<ManifestRow> &rows, int workers)
{
    const bool showProgress = stderrIsTerminal();
    const QList<JobResult> results = BatchRunner::run(rows, workers, [&](int finished, int total) {
        if (showProgress)
            m_err << QStringLiteral("\r%1 of %2 sets done").arg(finished).arg(total) << Qt::flush;
    });
    if (showProgress && !rows.isEmpty())
        m_err << '\n';
    return results;
}

int CommandLine::reportBatch(const QStringList &labels, const QList<JobResult> &results, const QString &moreCounts)
{
    int failed = 0;
    for (const JobResult &result : results) {
        failed += result.ok ? 0 : 1;
        if (result.ok)
            printNotes(result.notes);
    }
    m_err << QStringLiteral("%1 packed, %2 failed").arg(results.size() - failed).arg(failed) << moreCounts << '\n';
    for (int index = 0; index < results.size(); ++index) {
        if (!results[index].ok)
            m_err << QStringLiteral("%1: %2").arg(labels[index], results[index].error) << '\n';
    }
    m_err.flush();
    return failed ? Failed : Success;
}

int CommandLine::packWithPreset(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("pack"), QStringLiteral("Pack maps, given by role, as a preset lays them out."));
    const QCommandLineOption size = sizeOption();
    const QCommandLineOption output = outputOption(QStringLiteral("Output file: .png, .tga or .bmp."), QStringLiteral("OUT"));
    const QList<QCommandLineOption> roles = roleOptions();
    parser.addOptions({presetOption(), presetFileOption(), size, output, compressionOption(), maxMemoryOption()});
    parser.addOptions(roles);
    int exitCode = Success;
    PackRequest request;
    PresetLibrary library;
    const Preset *preset = nullptr;
    // An unknown option is most likely a misspelt role: name the roles the preset takes.
    if (!parser.parse(arguments) && !parser.unknownOptionNames().isEmpty()) {
        if (!readPreset(parser, &library, &preset, &exitCode))
            return exitCode;
        return usageError(QStringLiteral("unknown option '%1': preset '%2' takes %3")
                              .arg(parser.unknownOptionNames().constFirst(), preset->name, preset->describeOptions()));
    }
    if (!parse(parser, common, arguments, &exitCode) || !checkArguments(parser, 0, QString(), &exitCode)
        || !readCompression(parser, &request.compression, &exitCode) || !readMaxMemory(parser, &exitCode)
        || !readPreset(parser, &library, &preset, &exitCode))
        return exitCode;

    QHash<QString, SlotSource> maps;
    QHash<QString, QString> spellingOf;
    QString error;
    for (const QCommandLineOption &option : roles) {
        const QString spelling = option.names().constFirst();
        if (!parser.isSet(option))
            continue;
        const QString role = MapRoles::roleOfSpelling(spelling);
        if (maps.contains(role))
            return usageError(QStringLiteral("--%1 and --%2 both give the %3 map").arg(spellingOf.value(role), spelling, role));
        if (!PackArguments::parseSource(parser.value(option), &maps[role], &error))
            return usageError(QStringLiteral("--%1: %2").arg(spelling, error));
        spellingOf.insert(role, spelling);
    }
    if (!preset->assign(maps, &request, &error))
        return usageError(error);
    return runPack(parser, &request);
}

int CommandLine::presets(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("presets"), QStringLiteral("List the presets and their channels."));
    parser.addOption(presetFileOption());
    int exitCode = Success;
    PresetLibrary library;
    if (!parse(parser, common, arguments, &exitCode) || !checkArguments(parser, 0, QString(), &exitCode)
        || !readPresetFile(parser, &library, &exitCode))
        return exitCode;
    for (const Preset &preset : library.presets())
        m_out << describePreset(preset);
    m_out.flush();
    return Success;
}

bool CommandLine::readJobs(const QCommandLineParser &parser, int *workers, int *exitCode)
{
    bool numeric = true;
    const QString jobs = parser.value(QStringLiteral("jobs"));
    *workers = parser.isSet(QStringLiteral("jobs")) ? jobs.toInt(&numeric) : QThread::idealThreadCount();
    if (numeric && *workers >= 1 && *workers <= kMaxJobs)
        return true;
    *exitCode = usageError(QStringLiteral("--jobs: '%1' is not a number from 1 to %2").arg(jobs).arg(kMaxJobs));
    return false;
}

bool CommandLine::readPresetFile(const QCommandLineParser &parser, PresetLibrary *library, int *exitCode)
{
    QString error;
    if (!parser.isSet(QStringLiteral("preset-file")) || library->addFile(parser.value(QStringLiteral("preset-file")), &error))
        return true;
    *exitCode = usageError(QStringLiteral("--preset-file: %1").arg(error));
    return false;
}

// The preset --preset names, or else the one --preset-file adds.
bool CommandLine::readPreset(const QCommandLineParser &parser, PresetLibrary *library, const Preset **preset,
                             int *exitCode)
{
    if (!readPresetFile(parser, library, exitCode))
        return false;
    QString name = parser.value(QStringLiteral("preset"));
    if (name.isEmpty() && parser.isSet(QStringLiteral("preset-file")))
        name = library->presets().constLast().name;
    if (name.isEmpty()) {
        *exitCode = usageError(QStringLiteral("no preset given (--preset NAME; presets: %1)").arg(library->names()));
        return false;
    }
    *preset = library->find(name);
    if (*preset)
        return true;
    *exitCode = usageError(QStringLiteral("--preset: unknown preset '%1' (presets: %2)").arg(name, library->names()));
    return false;
}

int CommandLine::finish(const JobResult &result)
{
    if (!result.ok)
        return failure(result.error);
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
