/*
 * Builds the command-line options that several commands share, with their names, value names and
 * help texts, and adds a few helpers over raw arguments and batch items. The functions keep no
 * state and make new option objects on each call, for the caller to add to its parser. The values
 * stay plain text here; readers in CommandLine, such as readJobs() and readSharing(), look them up
 * by the same names and check them, so a renamed option has to change in both places.
 */
#include "cli/CommandOptions.h"

#include "base/MemoryBudget.h"
#include "pack/MapRoles.h"

// The value name does more than fill the help: QCommandLineOption expects a value when it is not
// empty and is a plain flag otherwise. No default value is set, so a reader has to use isSet() to
// learn whether the option was given.
QCommandLineOption CommandOptions::valueOption(const QString &name, const QString &description, const QString &valueName)
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

// The machine's default is worked out when the option is built, so the help shows the figure for
// the computer it runs on.
QCommandLineOption CommandOptions::maxMemoryOption()
{
    return valueOption(QStringLiteral("max-memory"),
                       QStringLiteral("Memory budget in MB (default: half the machine's memory, here %1).")
                           .arg(MemoryBudget::megabytes(MemoryBudget::machineDefault())),
                       QStringLiteral("MB"));
}

QCommandLineOption CommandOptions::presetOption()
{
    return valueOption(QStringLiteral("preset"), QStringLiteral("Engine layout (see 'vantrel-cli presets')."),
                       QStringLiteral("NAME"));
}

QCommandLineOption CommandOptions::presetFileOption()
{
    return valueOption(QStringLiteral("preset-file"), QStringLiteral("Add the preset in this JSON file."),
                       QStringLiteral("FILE"));
}

// `what` opens the sentence, so it has to be a capitalised plural: "Sets" gives "Sets packed at
// once".
QCommandLineOption CommandOptions::jobsOption(const QString &what)
{
    return valueOption(QStringLiteral("jobs"), QStringLiteral("%1 packed at once (default: the number of cores).").arg(what),
                       QStringLiteral("N"));
}

QCommandLineOption CommandOptions::sizeOption()
{
    return valueOption(QStringLiteral("size"),
                       QStringLiteral("Output size, 1 to %1 (default: the largest source file).").arg(MemoryBudget::kMaxSide),
                       QStringLiteral("W[xH]"));
}

// Both names belong to one option, so a value given under either is found under the other.
QCommandLineOption CommandOptions::outputOption(const QString &description, const QString &valueName)
{
    return QCommandLineOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, description, valueName);
}

// Works on the raw arguments, so it can be asked before a parser has its options.
bool CommandOptions::namesPreset(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        // Cuts at the first "=", so "--preset=gltf-orm" counts like "--preset" followed by a name.
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option == QLatin1String("--preset") || option == QLatin1String("--preset-file"))
            return true;
    }
    return false;
}

QList<QCommandLineOption> CommandOptions::roleOptions()
{
    QList<QCommandLineOption> options;
    for (const QString &role : MapRoles::roles()) {
        // Each spelling becomes an option of its own rather than an alias, so whoever reads a
        // role's map has to ask for its spellings one by one. No spelling may occur under two
        // roles, as the parser refuses a second option of the same name.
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

// The default of 8 is just help text: readDepth() leaves the caller's value alone, so that value
// has to agree with it.
QCommandLineOption CommandOptions::depthOption()
{
    return valueOption(QStringLiteral("depth"),
                       QStringLiteral("Bits per channel of the output: 8 or 16 (PNG and TIFF only; default 8)."),
                       QStringLiteral("BITS"));
}

QCommandLineOption CommandOptions::compressionOption()
{
    return valueOption(QStringLiteral("compression"),
                       QStringLiteral("PNG compression: fast, default or small (slowest, smallest)."),
                       QStringLiteral("LEVEL"));
}

// Keeps the order of `items`, so an index into the result is also an index into `items`.
QByteArrayList CommandOptions::outputsOf(const QList<BatchItem> &items)
{
    QByteArrayList outputs;
    for (const BatchItem &item : items)
        outputs.append(item.row.request.output.toUtf8());
    return outputs;
}

// Follows the order of `taken`: positions 2 and 0 of a, b, c give c, a. The positions have to lie
// within `items`, as they are not checked here.
QList<BatchItem> CommandOptions::pick(const QList<BatchItem> &items, const QList<int> &taken)
{
    QList<BatchItem> picked;
    for (int index : taken)
        picked.append(items[index]);
    return picked;
}

QList<QCommandLineOption> CommandOptions::sharingOptions()
{
    // Positions count from 0 and parts from 1: of ten sets, --shard 2/4 takes those at 1, 5 and 9.
    // A completion index counts from 0 too, hence the + 1.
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

QString CommandOptions::verifyNeedsTarget()
{
    return QStringLiteral("verify needs the packed file first (verify PACKED SOURCES)");
}
