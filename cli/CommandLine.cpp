#include "CommandLine.h"

#include "BatchRunner.h"
#include "MemoryBudget.h"
#include "Manifest.h"
#include "PackArguments.h"
#include "PackJob.h"
#include "SplitJob.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <atomic>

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
    "  split IN [--alpha] -o PREFIX\n"
    "  batch MANIFEST [--jobs N]\n"
    "Each takes --compression fast|default|small for its PNG outputs (default: default)\n"
    "and --max-memory MB, the memory budget a pack must fit in.\n\n"
    "SRC is FILE or FILE:c, c being the component to read (r, g, b or a; default r).\n"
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

QCommandLineOption compressionOption()
{
    return valueOption(QStringLiteral("compression"),
                       QStringLiteral("PNG compression: fast, default or small (slowest, smallest)."),
                       QStringLiteral("LEVEL"));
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

    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("pack, split or batch"));
    int exitCode = Success;
    if (!parse(parser, common, arguments, &exitCode))
        return exitCode;
    return usageError(command.isEmpty() ? QStringLiteral("no command given (pack, split or batch)")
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
    const QCommandLineOption size = valueOption(
        QStringLiteral("size"), QStringLiteral("Output size, 1 to 16384 (default: the largest source)."),
        QStringLiteral("W[xH]"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Output file: .png, .tga or .bmp."), QStringLiteral("OUT"));
    for (const QCommandLineOption &option : sources)
        parser.addOption(option);
    parser.addOptions({alpha, invert, size, output, compressionOption(), maxMemoryOption()});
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
    if (parser.isSet(size) && !PackArguments::parseSize(parser.value(size), &request.size, &error))
        return usageError(QStringLiteral("--size: %1").arg(error));
    request.output = parser.value(output);
    if (!PackArguments::checkConsistent(request, &error))
        return usageError(error);

    return finish(JobResult::guarded([&] { return PackJob::run(request); }));
}

int CommandLine::split(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("split"), QStringLiteral("Write a packed texture's channels."));
    parser.addPositionalArgument(QStringLiteral("IN"), QStringLiteral("The packed texture."));
    const QCommandLineOption alpha(QStringLiteral("alpha"), QStringLiteral("Write the alpha channel too."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Prefix of the files PREFIX_r.png, PREFIX_g.png, ..."),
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

    return finish(JobResult::guarded([&] { return SplitJob::run(input, parser.value(output), parser.isSet(alpha), compression); }));
}

int CommandLine::batch(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common(parser);
    parser.addPositionalArgument(QStringLiteral("batch"), QStringLiteral("Pack every set of a manifest."));
    parser.addPositionalArgument(QStringLiteral("MANIFEST"),
                                 QStringLiteral("CSV with the header out,r,g,b,a,alpha,invert,size."));
    const QCommandLineOption jobs = valueOption(QStringLiteral("jobs"),
                                                QStringLiteral("Sets packed at once (default: the number of cores)."),
                                                QStringLiteral("N"));
    parser.addOptions({jobs, compressionOption(), maxMemoryOption()});
    int exitCode = Success;
    PngWriter::Compression compression = PngWriter::Compression::Default;
    if (!parse(parser, common, arguments, &exitCode)
        || !checkArguments(parser, 1, QStringLiteral("batch needs a manifest"), &exitCode)
        || !readCompression(parser, &compression, &exitCode) || !readMaxMemory(parser, &exitCode))
        return exitCode;
    const QString manifest = parser.positionalArguments().at(1);
    bool numeric = true;
    const int workers = parser.isSet(jobs) ? parser.value(jobs).toInt(&numeric) : QThread::idealThreadCount();
    if (!numeric || workers < 1 || workers > kMaxJobs)
        return usageError(QStringLiteral("--jobs: '%1' is not a number from 1 to %2").arg(parser.value(jobs)).arg(kMaxJobs));

    QList<ManifestRow> rows;
    QString error;
    if (!Manifest::read(manifest, &rows, &error))
        return failure(error);
    for (ManifestRow &row : rows)
        row.request.compression = compression;
    const bool showProgress = stderrIsTerminal();
    const QList<JobResult> results = BatchRunner::run(rows, workers, [&](int finished, int total) {
        if (showProgress)
            m_err << QStringLiteral("\r%1 of %2 sets done").arg(finished).arg(total) << Qt::flush;
    });
    if (showProgress && !rows.isEmpty())
        m_err << '\n';
    return reportBatch(rows, results);
}

int CommandLine::reportBatch(const QList<ManifestRow> &rows, const QList<JobResult> &results)
{
    int failed = 0;
    for (const JobResult &result : results) {
        failed += result.ok ? 0 : 1;
        if (result.ok)
            printNotes(result.notes);
    }
    m_err << QStringLiteral("%1 packed, %2 failed").arg(results.size() - failed).arg(failed) << '\n';
    for (int index = 0; index < results.size(); ++index) {
        if (results[index].ok)
            continue;
        const ManifestRow &row = rows[index];
        const QString output = row.request.output.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.request.output);
        m_err << QStringLiteral("line %1%2: %3").arg(row.line).arg(output, results[index].error) << '\n';
    }
    m_err.flush();
    return failed ? Failed : Success;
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
