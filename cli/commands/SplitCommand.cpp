/*
 * Splits a packed texture into one file per channel, named from a prefix. All arguments are
 * checked before the disk is changed; then the missing output folders are made and Packer::split
 * runs as a guarded job. The list of folders made is kept until the job ends, because a failure
 * has to undo exactly those.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "cli/PackArguments.h"
#include "pack/Packer.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using namespace CommandOptions;

namespace {

// The folders of `path` that do not exist yet, the deepest first.
QStringList missingFolders(const QString &path)
{
    QStringList missing;
    // Climbs from the path towards the root until a folder exists. If only "a" exists, "a/b/c"
    // gives "a/b/c" and then "a/b".
    for (QFileInfo folder(path); !folder.exists() && !folder.isRoot(); folder = QFileInfo(folder.path())) {
        // A path that is its own parent, such as ".", would otherwise repeat for ever.
        if (folder.filePath() == folder.path())
            break;
        missing.append(folder.filePath());
    }
    return missing;
}

} // namespace

int CommandLine::split(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common = commandOptions(parser);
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

    // The prefix's folder is made as batch-dir makes its output folder, and taken away again,
    // where empty, when the split fails.
    const QStringList made = missingFolders(QFileInfo(parser.value(output)).path());
    // The first entry is the deepest folder, and mkpath makes its missing parents along with it.
    // An empty list means the folder is already there.
    if (!made.isEmpty() && !QDir().mkpath(made.constFirst()))
        return failure(QStringLiteral("'%1': the output folder cannot be made: %2")
                           .arg(QFileInfo(parser.value(output)).path(), qt_error_string(errno)));
    const JobResult result = JobResult::guarded(
        [&] { return Packer::split(input, parser.value(output), parser.isSet(alpha), depth, compression); });
    if (!result.ok()) {
        // Deepest first, so each parent is already empty of the folders made here when its turn
        // comes. rmdir refuses a folder that still holds something, so files are never deleted
        // with it.
        for (const QString &folder : made)
            QDir().rmdir(folder);
    }
    return finish(result);
}
