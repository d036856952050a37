/*
 * Turns the program's arguments into one command's run and an exit code. run() picks the command
 * from a static table, keeps it in m_command and calls its handler. The readers check one group of
 * options after another and hand back a Result; stop() turns one that did not succeed into the
 * exit code. runSession() carries a batch from the write check through packing to the summary and
 * the report. m_command has to be set before a command's help or options are built, and parse()
 * has to run before output that depends on m_verbose.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "base/MessageHandler.h"
#include "base/Platform.h"
#include "cli/PackArguments.h"
#include "cli/Report.h"
#include "cli/Shard.h"
#include "pack/PresetLibrary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <cstdio>

namespace {

// The highest value --jobs takes, itself included; readJobs() also quotes it in its message.
constexpr int kMaxJobs = 1024;

// Opens the general help. It is converted with fromLatin1(), so its characters have to stay within
// Latin-1, as do those of kCommonText.
const char kAbout[] =
    "Packs grayscale maps into the channels of one texture, splits packed textures and\n"
    "packs many texture sets in one go, exactly as the Vantrel desktop program does.\n\n";

// Closes the general help; a command's own help leaves it out. checkDashes() searches the finished
// help text for names at the start of a line or after a comma, so where these lines break decides
// which of the options named here it knows when no command was found.
const char kCommonText[] =
    "Each takes --compression fast|default|small for its PNG outputs (default: default)\n"
    "and --max-memory MB, the memory budget a pack must fit in. Presets come built in;\n"
    "--preset-file FILE adds one, and names it if --preset is not given.\n"
    "A .dds or .ktx2 output is a GPU-ready texture: pack, batch and batch-dir take --encoding\n"
    "bc1|bc3|bc4|bc5|bc7|none, --quality fast|default|best, --mips (--mip-filter box|kaiser,\n"
    "--mip-edge clamp|wrap, --alpha-coverage REF), --dds-header legacy|dx10 and\n"
    "--supercompression none|zstd (.ktx2); a preset names its own encoding and mipmaps.\n\n"
    "SRC is FILE or FILE:c, c being the component to read (r, g, b or a; default r), or =V,\n"
    "a constant: 0 to 255, or 0.0 to 1.0 with a decimal point (a file named '=...' is ./=...).\n"
    "A floating-point FILE (OpenEXR, TIFF) is mapped onto 16 bits from its own minimum to\n"
    "maximum, or from LOW to HIGH given as FILE[:c]@LOW..HIGH, alpha included.\n"
    "--depth 16 writes 16 bits per channel (PNG or TIFF).\n"
    "SHARING: [--shard K/N | --shard-count N] [--report FILE] [--progress json]; without\n"
    "--shard, a Slurm array task takes its part from SLURM_ARRAY_TASK_ID.\n"
    "Run 'vantrel-cli COMMAND --help' for a command's options.";

// The number of single-letter edits from one word to another.
int editDistance(const QString &from, const QString &to)
{
    // Two rows of the distance table are enough: previous[column] is the distance from the letters
    // of `from` handled so far to the first `column` letters of `to`. At the start none is
    // handled, which leaves `column` insertions.
    QList<int> previous(to.size() + 1);
    for (int column = 0; column <= to.size(); ++column)
        previous[column] = column;
    for (int row = 1; row <= from.size(); ++row) {
        QList<int> current(to.size() + 1);
        current[0] = row;
        // The cheapest of dropping a letter of `from`, inserting one of `to`, or pairing the two,
        // which is free when they are equal. "pakc" is 2 away from "pack", as swapped neighbours
        // cost two replacements. Capitals and small letters differ.
        for (int column = 1; column <= to.size(); ++column)
            current[column] = std::min({previous[column] + 1, current[column - 1] + 1,
                                        previous[column - 1] + (from[row - 1] == to[column - 1] ? 0 : 1)});
        previous = current;
    }
    // With an empty `from` the loop is skipped and this is the length of `to`.
    return previous[to.size()];
}

bool stderrIsTerminal()
{
    return Platform::isTerminal(stderr);
}

// Shown only under --verbose: the toolkit's and its decoders' warnings would otherwise add
// stray lines to the one-line messages.
std::atomic<bool> g_showToolkitMessages{false};

// Has no CommandLine at hand, so --verbose reaches it through the global flag. The flag is atomic,
// so a message from another thread can read it while parse() sets it. The message type is ignored:
// whatever gets through is labelled a warning.
void toolkitMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_showToolkitMessages)
        std::fprintf(stderr, "%s: warning: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(message));
}

} // namespace

using namespace CommandOptions;

CommandLine::CommandLine(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

const QList<CommandLine::Command> &CommandLine::commands()
{
    // Built on the first call and unchanged afterwards, so the pointers into it that findCommand()
    // returns and m_command holds stay valid. "presets" has one empty synopsis rather than none:
    // with an empty list, synopsis() would give a blank line in place of its name.
    static const QList<Command> table = {
        {QStringLiteral("pack"),
         {QStringLiteral("-r SRC -g SRC -b SRC [-a SRC] [--alpha] [--invert CHANNELS] [--size W[xH]] [--depth 8|16] -o OUT"),
          QStringLiteral("--preset NAME --ROLE SRC ... [--size W[xH]] [--depth 8|16] -o OUT")},
         QStringLiteral("Pack up to four maps, by channel or by role, into one texture."), &CommandLine::pack,
         {QStringLiteral("pack -r ao.png -g rough.png -b metal.png -o orm.png"),
          QStringLiteral("pack --preset gltf-orm --ao rock_ao.png --roughness rock_rough.png -o rock_orm.png")}},
        {QStringLiteral("split"), {QStringLiteral("IN [--alpha] [--depth 8|16] -o PREFIX")},
         QStringLiteral("Write a packed texture's channels as grayscale files."), &CommandLine::split,
         {QStringLiteral("split orm.png --alpha -o maps/orm")}},
        {QStringLiteral("batch"), {QStringLiteral("MANIFEST [--depth 8|16] [--jobs N] [SHARING]")},
         QStringLiteral("Pack every set of a CSV manifest."), &CommandLine::batch,
         {QStringLiteral("batch sets.csv --jobs 4 --report report.json"), QStringLiteral("batch sets.csv --shard 2/8")}},
        {QStringLiteral("batch-dir"),
         {QStringLiteral("DIR --preset NAME [-o OUTDIR] [--format FORMAT] [--depth 8|16] [--dry-run] [--skip-unchanged] [--jobs N] [SHARING]")},
         QStringLiteral("Pack every set of maps in a folder with a preset."), &CommandLine::batchDir,
         {QStringLiteral("batch-dir maps --preset gltf-orm --dry-run"),
          QStringLiteral("batch-dir maps --preset gltf-orm -o out --skip-unchanged")}},
        {QStringLiteral("presets"), {QString()}, QStringLiteral("List the presets and their channels."),
         &CommandLine::presets, {QStringLiteral("presets --preset-file studio.json")}},
        {QStringLiteral("verify"),
         {QStringLiteral("PACKED [--tolerance N] SOURCES  (the sources as pack takes them, without -o)")},
         QStringLiteral("Pack the sources in memory and compare with PACKED."), &CommandLine::verify,
         {QStringLiteral("verify orm.png --tolerance 2 -r ao.png -g rough.png -b metal.png")}},
        {QStringLiteral("info"), {QStringLiteral("FILE [--json]")}, QStringLiteral("Describe an image and its channels."),
         &CommandLine::info, {QStringLiteral("info orm.png --json")}},
    };
    return table;
}

// The name has to match exactly, capitals included. Null stands for an unknown or an empty name,
// and run() tells the two apart.
const CommandLine::Command *CommandLine::findCommand(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString CommandLine::commandNames()
{
    QStringList names;
    for (const Command &command : commands())
        names.append(command.name);
    // takeLast() needs a list that is not empty, so the table has to hold at least one command.
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString CommandLine::synopsis(const Command &command)
{
    QStringList lines;
    // trimmed() removes the space left after the name by an empty usage, and the indent with it,
    // so the indent is put back. pack has two usages and gets two lines.
    for (const QString &usage : command.usage)
        lines.append((QStringLiteral("  ") + command.name + QLatin1Char(' ') + usage).trimmed().prepend(QStringLiteral("  ")));
    return lines.join(QLatin1Char('\n'));
}

QString CommandLine::helpDescription() const
{
    // synopsis() indents its lines by two spaces; mid(2) takes them off the first line and
    // replace() off the following ones, so the command's own help starts at the margin.
    if (m_command)
        return m_command->summary + QStringLiteral("\n\n") + synopsis(*m_command).mid(2).replace(QStringLiteral("\n  "), QStringLiteral("\n"));
    QStringList lines{QString::fromLatin1(kAbout) + QStringLiteral("Commands:")};
    for (const Command &command : commands())
        lines.append(synopsis(command));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromLatin1(kCommonText);
}

// Needs m_command to be set, and has to come before parse(): building CommonOptions is what adds
// --help, --version and --verbose to the parser.
CommonOptions CommandLine::commandOptions(QCommandLineParser &parser) const
{
    const CommonOptions common(parser, helpDescription());
    // This shapes the help and not the parsing: the command's name still arrives as the first
    // positional argument, which checkArguments() leaves out of its count.
    parser.addPositionalArgument(m_command->name, m_command->summary);
    return common;
}

// Goes over the arguments twice: a bare parser finds the command, then the handler gets the same
// list to parse with its own options. The list has to start with the program's name, as the parser
// skips its first entry.
int CommandLine::run(const QStringList &arguments)
{
    QCommandLineParser probe;
    // The outcome is ignored: with no options declared, parsing fails on an option but still
    // collects the positional arguments. It cannot tell an option's value from an argument either,
    // so the command has to come before such values: "--jobs 4 batch" would give the name "4".
    probe.parse(arguments);
    const QString name = probe.positionalArguments().value(0);
    m_command = findCommand(name);
    if (m_command)
        return (this->*m_command->run)(arguments);

    QCommandLineParser parser;
    // m_command is null here, so this is the general help. Parsing before complaining lets --help
    // or --version be answered without a command.
    const CommonOptions common(parser, helpDescription());
    parser.addPositionalArgument(QStringLiteral("command"), commandNames());
    if (const Result read = parse(parser, common, arguments); !read)
        return stop(read);
    if (name.isEmpty())
        return usageError(QStringLiteral("no command given (%1)").arg(commandNames()));
    // The choice changes on a strictly smaller distance, so the earlier command in the table wins
    // a tie. "btach" is 3 edits from "pack" and 2 from "batch", and stays there, as "batch-dir" is
    // 6 away.
    const Command *nearest = &commands().constFirst();
    for (const Command &command : commands()) {
        if (editDistance(name, command.name) < editDistance(name, nearest->name))
            nearest = &command;
    }
    return usageError(QStringLiteral("unknown command '%1'; the nearest is '%2'").arg(name, nearest->name));
}

// A long option given with one dash ("-preset") reads as the letters p, r, e, s, e, t, or as
// -o with the value "utput": it is refused, naming the option meant.
Result CommandLine::checkDashes(const QCommandLineParser &parser, const QStringList &arguments)
{
    // The known names are read from the help text, where an option's line starts with "--name" or
    // has it after a short form, as in "-o, --output". An option hidden from the help is not found
    // this way and is left to the parser's own error.
    static const QRegularExpression longOption(QStringLiteral("(?:^\\s*|, )--([a-z][a-z0-9-]+)"),
                                               QRegularExpression::MultilineOption);
    // Asks for at least two characters after the dash, so "-o" and "-r" pass. "-preset=gltf-orm"
    // yields "preset", while "-oout.png" does not match because of its dot.
    static const QRegularExpression singleDash(QStringLiteral("^-([a-z][a-z0-9-]+)(?:=.*)?$"));
    QStringList known;
    for (QRegularExpressionMatchIterator it = longOption.globalMatch(parser.helpText()); it.hasNext();)
        known.append(it.next().captured(1));
    for (const QString &argument : arguments) {
        // What follows "--" is positional, so a file name that starts with a dash can be given
        // there.
        if (argument == QLatin1String("--"))
            break;
        // The match alone is not enough: "-oorm" is -o with the value "orm" and passes, since no
        // option is called "oorm".
        const QRegularExpressionMatch match = singleDash.match(argument);
        if (match.hasMatch() && known.contains(match.captured(1)))
            return Result::failure(QStringLiteral("unknown option '%1': did you mean --%2?")
                                       .arg(argument.section(QLatin1Char('='), 0, 0), match.captured(1)));
    }
    return Result();
}

Result CommandLine::parse(QCommandLineParser &parser, const CommonOptions &common, const QStringList &arguments)
{
    // parse() is used because process() would print and exit by itself. The outcome waits until
    // checkDashes() has looked, since the parser's own error for "-preset" would speak of unknown
    // single letters.
    const bool parsed = parser.parse(arguments);
    if (const Result dashes = checkDashes(parser, arguments); !dashes)
        return dashes;
    if (!parsed)
        return Result::failure(parser.errorText());
    // Answered before checkArguments() counts the arguments, so "split --help" works without a
    // file. addHelpOption() also brings in --help-all, which gets the same text.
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
        // Values are gathered per option, whichever of its names was used: "-o a.png --output
        // b.png" gives two and is refused with both listed. A flag has no values, so repeating
        // --verbose passes.
        if (parser.values(name).size() > 1)
            return Result::failure(QStringLiteral("%1%2 is given more than once (%3)")
                                       .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name,
                                            parser.values(name).join(QStringLiteral(", "))));
    }
    return Result();
}

// The sink drops what it gets until parse() has seen --verbose, so it can be installed before the
// arguments are read.
void CommandLine::routeToolkitMessages()
{
    MessageHandler::setSink(toolkitMessage);
}

Result CommandLine::readMaxMemory(const QCommandLineParser &parser)
{
    // Keeps the conversion to bytes within 64 bits: 2^30 MB times 2^20 is 2^50 bytes.
    constexpr qint64 kMaxMegabytes = qint64(1) << 30;
    if (!parser.isSet(QStringLiteral("max-memory")))
        return Result();
    bool numeric = false;
    const qint64 megabytes = parser.value(QStringLiteral("max-memory")).toLongLong(&numeric);
    // Text that is not a whole number leaves `numeric` false; 0 and negative numbers fail the
    // lower bound.
    if (!numeric || megabytes < 1 || megabytes > kMaxMegabytes)
        return Result::failure(QStringLiteral("--max-memory: '%1' is not a number of megabytes from 1 to %2")
                                   .arg(parser.value(QStringLiteral("max-memory")))
                                   .arg(kMaxMegabytes));
    // The budget belongs to no one command object, so it has to be set before packing starts. 512
    // becomes 536870912 bytes; without the option the budget is left as it was.
    MemoryBudget::setBytes(megabytes * 1024 * 1024);
    return Result();
}

// Without the option *compression is not touched, so the caller has to set a default first.
Result CommandLine::readCompression(const QCommandLineParser &parser, PngWriter::Compression *compression)
{
    if (!parser.isSet(QStringLiteral("compression")))
        return Result();
    return PackArguments::parseCompression(parser.value(QStringLiteral("compression")), compression)
        .prefixed(QStringLiteral("--compression: "));
}

// Not part of readCommon(): a command that takes --depth has to call this itself.
Result CommandLine::readDepth(const QCommandLineParser &parser, int *depth)
{
    if (!parser.isSet(QStringLiteral("depth")))
        return Result();
    return PackArguments::parseDepth(parser.value(QStringLiteral("depth")), depth).prefixed(QStringLiteral("--depth: "));
}

// The first reader that does not succeed ends the chain. A cancelled result tests false as well,
// so --help is not followed by a complaint about missing arguments. The caller has to add
// --compression and --max-memory to the parser beforehand: Qt warns about an option it does not
// know and takes it as not set.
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
    // Names the first surplus argument: "split a.png b.png" has three positional ones, so with
    // `expected` 1 the one at index 2, "b.png", is reported.
    if (positional.size() - 1 > expected)
        return Result::failure(QStringLiteral("unexpected argument '%1'").arg(positional.at(expected + 1)));
    return Result();
}

int CommandLine::runSession(const QString &command, const Sharing &sharing, BatchSession &session)
{
    // A failure here ends the command before a set is packed, so no summary is printed and no
    // report written.
    if (const Result writable = session.checkWrites(sharing.report); !writable)
        return failure(writable.reason());
    QElapsedTimer timer;
    timer.start();
    session.run();
    // Runs before the summary, but its failure is held back until the summary is out; it then
    // makes the exit code Failed even when no set failed.
    const Result recorded = session.recordOutputs();
    int exitCode = summarize(session.items());
    if (!recorded)
        exitCode = failure(recorded.reason());
    if (sharing.report.isEmpty())
        return exitCode;
    // Built once the exit code is settled, so the report also reflects a failure of
    // recordOutputs(). The time is in milliseconds, counted from just before run().
    const QByteArray report = Report::document(command, sharing.shard, session.items(), exitCode, timer.elapsed());
    const Result written = Report::write(sharing.report, report, sharing.session.files);
    // A report that cannot be written makes the command fail, whatever the sets came to.
    return written ? exitCode : failure(written.reason());
}

int CommandLine::summarize(const QList<BatchItem> &items)
{
    // Indexed by the status itself, so the values of BatchItem::Status have to stay within 0 to 3;
    // a fifth one needs a larger array.
    int counts[4] = {};
    for (const BatchItem &item : items) {
        ++counts[int(item.status)];
        if (item.status == BatchItem::Status::Packed)
            printNotes(item.notes);
        if (m_verbose && item.status == BatchItem::Status::Skipped)
            m_out << QStringLiteral("unchanged '%1'").arg(item.row.request.output) << '\n';
    }
    // Written out before the error stream is used, so the notes come before the summary when both
    // streams go to the same terminal.
    m_out.flush();
    const int failed = counts[int(BatchItem::Status::Failed)];
    const int skipped = counts[int(BatchItem::Status::Skipped)];
    // The unchanged part is left out when it is zero: five packed and two skipped sets read "5
    // packed, 0 failed, 2 unchanged".
    m_err << QStringLiteral("%1 packed, %2 failed").arg(counts[int(BatchItem::Status::Packed)]).arg(failed)
          << (skipped ? QStringLiteral(", %1 unchanged").arg(skipped) : QString()) << '\n';
    for (const BatchItem &item : items) {
        if (item.status == BatchItem::Status::Failed)
            m_err << QStringLiteral("%1: %2").arg(item.label, item.reason) << '\n';
    }
    // A pass of its own, so the cautions about packed sets follow the whole list of failures. They
    // do not affect the exit code.
    for (const BatchItem &item : items) {
        if (item.status == BatchItem::Status::Packed && !item.caution.isEmpty())
            m_err << QStringLiteral("note: %1: %2").arg(item.label, item.caution) << '\n';
    }
    m_err.flush();
    return failed ? Failed : Success;
}

// Settles the part first, then progress and report. Fields read before a failure keep their new
// values, so `sharing` is not to be used after one.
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
        // Sends the count through the parser that --shard uses: 8 is tried as "1/8", and just the
        // count is taken from the result. Which part to pack comes from the environment.
        if (parser.isSet(QStringLiteral("shard-count")) && !Shard::parse(QStringLiteral("1/") + countText, &counted))
            return Result::failure(QStringLiteral("--shard-count: '%1' is not a number of parts").arg(countText));
        // 0 stands for no count given on the command line.
        const int shardCount = parser.isSet(QStringLiteral("shard-count")) ? counted.count : 0;
        if (const Result read = Shard::fromEnvironment(Shard::processEnvironment(), shardCount, &sharing->shard); !read)
            return read;
    }
    const QString progress = parser.value(QStringLiteral("progress"));
    if (parser.isSet(QStringLiteral("progress")) && progress != QLatin1String("json"))
        return Result::failure(QStringLiteral("--progress: '%1' is not json").arg(progress));
    sharing->session.progressJson = parser.isSet(QStringLiteral("progress"));
    // The running count needs a terminal, so a redirected error stream does not get it, and asking
    // for JSON turns it off.
    sharing->session.progressCount = !sharing->session.progressJson && stderrIsTerminal();
    sharing->report = parser.value(QStringLiteral("report"));
    // An empty name has to be refused here, as runSession() reads an empty path as no report
    // wanted.
    if (parser.isSet(QStringLiteral("report")) && sharing->report.isEmpty())
        return Result::failure(QStringLiteral("--report: no file name"));
    return Result();
}

Result CommandLine::readJobs(const QCommandLineParser &parser, int *workers)
{
    // Starts true because the default does not go through toInt(), which is what would set it.
    bool numeric = true;
    const QString jobs = parser.value(QStringLiteral("jobs"));
    *workers = parser.isSet(QStringLiteral("jobs")) ? jobs.toInt(&numeric) : QThread::idealThreadCount();
    // Text such as "4x" fails by `numeric`, 0 and 1025 by the range. *workers has been overwritten
    // even when this fails.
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
    // The file has to be added first, so that the name lookup and the lists of names in the
    // messages include its preset.
    if (const Result read = readPresetFile(parser, library); !read)
        return read;
    QString name = parser.value(QStringLiteral("preset"));
    // Relies on the library keeping the preset just added at the end of its list. When both
    // options are given, --preset decides and the file merely adds a choice.
    if (name.isEmpty() && parser.isSet(QStringLiteral("preset-file")))
        name = library->presets().constLast().name;
    if (name.isEmpty())
        return Result::failure(QStringLiteral("no preset given (--preset NAME; presets: %1)").arg(library->names()));
    *preset = library->find(name);
    // After an unknown name *preset is null. Otherwise it points to what the library's find()
    // returned, so the library has to outlive its use.
    if (*preset)
        return Result();
    return Result::failure(QStringLiteral("--preset: unknown preset '%1' (presets: %2)").arg(name, library->names()));
}

// A cancelled result means parse() has already printed the help or the version, so nothing is
// added and the command counts as a success.
int CommandLine::stop(const Result &result)
{
    return result.isCancelled() ? Success : usageError(result.reason());
}

// Notes are printed for a job that succeeded; a failed one gives its reason alone.
int CommandLine::finish(const JobResult &result)
{
    if (!result.ok())
        return failure(result.result.reason());
    printNotes(result.notes);
    return Success;
}

// For mistakes in the arguments: unlike failure(), it points to --help and returns 2, so a script
// can tell a wrong call from failed work.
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

// Goes to the output stream and is flushed at once, so the notes of a finished job do not wait in
// the buffer behind later error lines.
void CommandLine::printNotes(const QStringList &notes)
{
    if (!m_verbose)
        return;
    for (const QString &note : notes)
        m_out << note << '\n';
    m_out.flush();
}
