/*
 * Runs the sets listed in a manifest: options are read first, rows become batch items, the shard
 * picks its share, and a session takes them. Option faults and an unreadable manifest end the
 * command, while a fault in a single row stays with that row's item. sharing.session has to be
 * complete before the session is built from it, and the outputs are checked before the run starts.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "cli/BatchSession.h"
#include "cli/GpuArguments.h"
#include "cli/Manifest.h"

using namespace CommandOptions;

int CommandLine::batch(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common = commandOptions(parser);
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
    // Each reader runs only while the ones before it succeeded, so the first fault is the one
    // reported.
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
        // The options are applied to every row, but their reason is kept only when the row has no
        // error yet, so the earlier fault is the one shown.
        if (const Result applied = GpuArguments::applyToRow(gpu, &row.request); row.error.isEmpty())
            row.error = applied.reason();
        const QString output = row.request.output.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.request.output);
        BatchItem item;
        item.name = QStringLiteral("line %1").arg(row.line);
        item.label = item.name + output;
        item.row = row;
        items.append(item);
    }
    sharing.session.digestInputs = !sharing.report.isEmpty();
    // Taken from all rows, not the shard's own, so the files of sets that other processes handle
    // are included.
    sharing.session.files = BatchSession::filesOf(items);
    sharing.session.files.addInput(manifest, QStringLiteral("the manifest"));
    BatchSession session(pick(items, sharing.shard.select(outputsOf(items))), sharing.session, m_err);
    session.checkOutputs();
    return runSession(QStringLiteral("batch"), sharing, session);
}
