/*
 * Packs a folder of maps, or prints the plan for it. The preset gives starting values for depth,
 * format and GPU settings before the options are read, MapFolder groups the files into sets, and
 * each set becomes a batch item. The shard's share goes into a session whose outputs are checked;
 * from there a dry run prints and returns, while a real run makes the output folder and starts.
 * Positions returned by select() tie the session's items to the plan's sets, so neither list may
 * be reordered in between.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "cli/BatchSession.h"
#include "cli/ContentKey.h"
#include "cli/GpuArguments.h"
#include "cli/KeyRecord.h"
#include "cli/MapFolder.h"
#include "cli/SetCheck.h"
#include "imageio/ImageFormats.h"
#include "pack/PresetLibrary.h"

#include <QDir>
#include <QTextStream>

#include <algorithm>
#include <cerrno>

using namespace CommandOptions;

int CommandLine::batchDir(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common = commandOptions(parser);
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
    if (read && parser.isSet(dryRun) && !sharing.report.isEmpty())
        read = Result::failure(QStringLiteral("--report: a dry run writes nothing, no report either; give one of "
                                              "--dry-run and --report"));
    // The null test is for an earlier failure, which can leave no preset; the 8 then goes unused,
    // since the command stops below.
    int depth = preset ? preset->depth : 8;
    if (read)
        read = readDepth(parser, &depth);
    if (read) {
        format = preset->format;
        read = GpuArguments::readFormat(parser, &format);
    }
    // isGpuTexture() goes by a file name, so a made-up one carries the suffix. The defaults need
    // the settled depth, and they come before GpuArguments::read(), whose result they would
    // otherwise overwrite.
    if (read && ImageFormats::isGpuTexture(QStringLiteral("texture.") + format))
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
        // The suffix is changed before applyToRow() so that it sees the final output name, as do
        // the labels, the file list and the shard selection after it.
        if (!format.isEmpty())
            set.request.output = GpuArguments::withSuffix(set.request.output, format);
        if (const Result applied = GpuArguments::applyToRow(gpu, &set.request); set.error.isEmpty())
            set.error = applied.reason();
    }
    // Judged on the whole folder, before the shard is taken: a part with no sets is not this
    // failure.
    if (plan.sets.isEmpty())
        return failure(QStringLiteral("'%1': no file is named for a role preset '%2' takes (%3)")
                           .arg(folder, preset->name, preset->acceptedRoles().join(QStringLiteral(", "))));
    QList<BatchItem> items;
    for (const MapSet &set : std::as_const(plan.sets)) {
        BatchItem item;
        item.name = set.base;
        item.label = QStringLiteral("set '%1' (%2)").arg(set.base, set.request.output);
        // The size before the append gives line numbers from 1.
        item.row = ManifestRow{int(items.size()) + 1, set.request, set.error};
        item.row.request.compression = compression;
        item.caution = set.sizes;
        items.append(item);
    }
    sharing.session.skipUnchanged = parser.isSet(skipUnchanged);
    // Recording is turned off for a dry run while skipUnchanged stays as asked, so the printed
    // plan can still show sets as unchanged.
    sharing.session.recordOutputs = !parser.isSet(dryRun);
    sharing.session.digestInputs = !sharing.report.isEmpty();
    sharing.session.presetContent = ContentKey::presetContent(*preset);
    sharing.session.files = BatchSession::filesOf(items);
    if (parser.isSet(QStringLiteral("preset-file")))
        sharing.session.files.addInput(parser.value(QStringLiteral("preset-file")), QStringLiteral("the preset file"));
    const QList<int> taken = sharing.shard.select(outputsOf(items));
    BatchSession session(pick(items, taken), sharing.session, m_err);
    session.checkOutputs();
    // Must stay ahead of mkpath(), or a dry run would create the output folder.
    if (parser.isSet(dryRun))
        return describePlan(plan, taken, session.items(), sharing.shard, *preset);
    // mkpath() also succeeds when the folder already exists.
    if (parser.isSet(output) && !QDir().mkpath(parser.value(output)))
        return failure(QStringLiteral("'%1': the output folder cannot be made: %2")
                           .arg(parser.value(output), qt_error_string(errno)));
    return runSession(QStringLiteral("batch-dir"), sharing, session);
}

// Cuts the plan down to the shard's sets, prints it and turns it into an exit code. `taken` and
// `items` run in parallel: with taken {1, 4}, items[1] belongs to plan.sets[4]. The copy of the
// plan keeps its other fields for MapFolder::describe().
int CommandLine::describePlan(const FolderPlan &plan, const QList<int> &taken, const QList<BatchItem> &items,
                              const Shard &shard, const Preset &preset)
{
    FolderPlan part = plan;
    part.sets.clear();
    for (int index = 0; index < taken.size(); ++index) {
        MapSet set = plan.sets[taken[index]];
        // No set has been run at this point, so a Skipped status can only come from building the
        // session or from checkOutputs().
        set.unchanged = items[index].status == BatchItem::Status::Skipped;
        // The dry run fails a set as the run would, from what its headers tell.
        if (set.error.isEmpty())
            set.error = SetCheck::beforeReading(set.request).reason();
        part.sets.append(set);
    }
    if (!shard.isWhole())
        m_out << QStringLiteral("shard %1: %2 of %3 sets\n").arg(shard.text()).arg(part.sets.size()).arg(plan.sets.size());
    m_out << MapFolder::describe(part, preset);
    m_out.flush();
    // True for an empty list too, so a shard without sets exits with Success.
    const bool packable = std::all_of(part.sets.cbegin(), part.sets.cend(), [](const MapSet &set) { return set.error.isEmpty(); });
    return packable ? Success : Failed;
}
