#include "cli/MapFolder.h"

#include "base/MemoryBudget.h"
#include "base/Platform.h"
#include "base/RegularFile.h"
#include "imageio/ExrReader.h"
#include "imageio/InputFormats.h"
#include "imageio/OutputFormats.h"
#include "imageio/SourceImageReader.h"
#include "pack/PackPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>

#include <algorithm>

namespace {

bool isReadableImage(const QString &file)
{
    return InputFormats::isReadable(file);
}

bool isOutputName(const QString &file, const QStringList &outputSuffixes)
{
    const QFileInfo info(file);
    if (!OutputFormats::isOutputPath(file))
        return false;
    return std::any_of(outputSuffixes.cbegin(), outputSuffixes.cend(), [&info](const QString &suffix) {
        return info.completeBaseName().endsWith(suffix, Qt::CaseInsensitive);
    });
}

// Names whose bytes are not valid in the system's encoding: the toolkit's listing leaves them
// out, and no decoded name would open them. Shown with U+FFFD where the bytes are invalid.
QStringList undecodableNames(const QString &folder)
{
    return Platform::undecodableNames(folder);
}

// What a map that cannot be read is: its set fails rather than pack the role's default.
QString irregularity(const QFileInfo &info)
{
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("'%1' is a link to nothing").arg(info.fileName());
    return QStringLiteral("'%1' is not a regular file").arg(info.fileName());
}

// A set's key: names that print alike (one in composed, one in decomposed Unicode form, or
// in other capitals) are one set.
QString setKey(const QString &base)
{
    return base.normalized(QString::NormalizationForm_C).toLower();
}

// Two sets writing one file would race, a set writing over a map would destroy what it or
// another set reads: outputs are compared with the maps and with each other as the files
// they are, links resolved.
Result checkOutputs(FolderPlan *plan)
{
    QHash<QString, QString> mapOf;
    for (const MapSet &set : plan->sets) {
        for (const MapSet::Map &map : set.maps)
            mapOf.insert(RegularFile::identity(map.file), map.file);
    }
    QHash<QString, QString> writerOf;
    for (MapSet &set : plan->sets) {
        const QString identity = RegularFile::identity(set.request.output);
        if (mapOf.contains(identity))
            return Result::failure(QStringLiteral("set '%1' would write its output '%2' over the map '%3'")
                                       .arg(set.base, set.request.output, mapOf.value(identity)));
        if (!set.error.isEmpty())
            continue;
        if (writerOf.contains(identity))
            set.error = QStringLiteral("'%1': already the output of set '%2'").arg(set.request.output, writerOf.value(identity));
        else
            writerOf.insert(identity, set.base);
    }
    return Result();
}

// Why a file whose name holds a role word was not taken as a map.
QString whyUnmatched(const MapRoles::Match &match)
{
    if (!match.earlier.isEmpty())
        return QStringLiteral(" ('%1' is not the last word)").arg(match.earlier);
    if (!match.role.isEmpty())
        return QStringLiteral(" (no name besides '%1')").arg(match.spelling);
    return QString();
}

// What the request's slots say of a map's file; a map no slot reads is described now.
SourceDescription descriptionOf(const PackRequest &request, const QString &file)
{
    for (const SlotSource &source : request.sources) {
        if (source.file == file && source.description.isRead())
            return source.description;
    }
    return SourceImageReader::describe(file);
}

// Maps of different sizes are stretched to the largest width and height: said in the plan
// and the summary, since the result may not be what was meant.
QString describeSizes(const MapSet &set, const PackRequest &request)
{
    QStringList sizes;
    QSize first;
    bool differ = false;
    for (const MapSet::Map &map : set.maps) {
        const QSize size = descriptionOf(request, map.file).size;
        if (!size.isValid())
            continue;
        differ = differ || (first.isValid() && size != first);
        if (!first.isValid())
            first = size;
        sizes.append(QStringLiteral("%1 %2 x %3").arg(QFileInfo(map.file).fileName()).arg(size.width()).arg(size.height()));
    }
    if (!differ)
        return QString();
    const QSize output = PackPlan::of(request).output;
    return QStringLiteral("maps of different sizes, stretched to %1 x %2: %3")
        .arg(output.width())
        .arg(output.height())
        .arg(sizes.join(QStringLiteral(", ")));
}

// Gathers a set's maps by role and lets the preset place them.
void buildRequest(MapSet &set, const Preset &preset, const QString &outputFolder)
{
    set.request.output =
        QDir(outputFolder).filePath(set.base + preset.suffix + QLatin1Char('.') + OutputFormats::names().constFirst());
    QHash<QString, SlotSource> byRole;
    QHash<QString, QString> fileOfRole;
    for (const MapSet::Map &map : set.maps) {
        const QFileInfo info(map.file);
        if (!info.isFile()) {
            set.error = irregularity(info);
            return;
        }
        const QString &role = map.match.role;
        if (fileOfRole.contains(role)) {
            set.error = QStringLiteral("'%1' and '%2' are both %3 maps")
                            .arg(QFileInfo(fileOfRole.value(role)).fileName(), QFileInfo(map.file).fileName(), role);
            return;
        }
        fileOfRole.insert(role, map.file);
        SlotSource source;
        source.file = map.file;
        byRole.insert(role, source);
    }
    set.error = preset.assign(byRole, &set.request).reason();
    // Each map's header is read here, once: the dry run, the checks and the pack reuse it.
    set.request.describeSources();
    if (set.error.isEmpty())
        set.sizes = describeSizes(set, set.request);
}

QString describeChannel(const MapSet &set, const Preset &preset, int index)
{
    const PresetChannel &channel = preset.channels[size_t(index)];
    const SlotSource &source = set.request.sources[size_t(index)];
    const QString head = preset.channelHeading(index);
    if (source.isConstant())
        return head + QStringLiteral("  %1: filled with %2")
                          .arg(channel.role.isEmpty() ? QStringLiteral("unused") : QStringLiteral("missing"))
                          .arg(source.constant);
    for (const MapSet::Map &map : set.maps) {
        if (map.file != source.file)
            continue;
        const QString rule = QStringLiteral("suffix '%1'").arg(map.match.spelling);
        const QString inverted = set.request.inverted[size_t(index)]
                                     ? QStringLiteral(", %1 inverted").arg(map.match.role)
                                     : QString();
        return head + QStringLiteral("  %1 (%2%3)").arg(QFileInfo(map.file).fileName(), rule, inverted);
    }
    return head;
}

// The memory the pack takes at its peak and the way it goes, band by band or whole.
QString describeMemory(const PackPlan &plan)
{
    return QStringLiteral("  memory: %1, %2")
        .arg(MemoryBudget::megabytes(plan.bytes),
             plan.whole.isEmpty() ? QStringLiteral("packed band by band")
                                  : QStringLiteral("packed whole: %1").arg(plan.whole));
}

QString describeSet(const MapSet &set, const Preset &preset)
{
    QStringList lines{QStringLiteral("%1 -> %2").arg(set.base, set.request.output)};
    if (set.error.isEmpty()) {
        for (int index = 0; index < (preset.useAlpha ? 4 : 3); ++index)
            lines.append(describeChannel(set, preset, index));
        if (!set.sizes.isEmpty())
            lines.append(QStringLiteral("  ") + set.sizes);
        lines.append(describeMemory(PackPlan::of(set.request)));
    } else {
        for (const MapSet::Map &map : set.maps)
            lines.append(QStringLiteral("  %1  %2").arg(map.match.role, -12).arg(QFileInfo(map.file).fileName()));
        lines.append(QStringLiteral("  cannot be packed: %1").arg(set.error));
    }
    if (set.unchanged)
        lines.append(QStringLiteral("  unchanged: skipped"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Result MapFolder::plan(const QString &folder, const Preset &preset, const QStringList &outputSuffixes,
                       const QString &outputFolder, FolderPlan *plan)
{
    const QDir dir(folder);
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return Result::failure(QStringLiteral("'%1': not a folder").arg(folder));
    if (!folderInfo.isReadable() || !folderInfo.isExecutable())
        return Result::failure(QStringLiteral("'%1': the folder cannot be read: Permission denied").arg(folder));
    FolderPlan result;
    QMap<QString, MapSet> sets; // by setKey()
    const QStringList unreadableNames = undecodableNames(folder);
    // System: FIFOs, devices and dangling links are listed too, so that none vanishes unseen.
    for (const QString &name : dir.entryList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase)) {
        if (!isReadableImage(name)) {
            result.notImages.append(name);
            continue;
        }
        if (isOutputName(name, outputSuffixes)) {
            result.outputs.append(name);
            continue;
        }
        const MapRoles::Match match = MapRoles::match(name);
        if (match.role.isEmpty() || match.base.isEmpty()) {
            result.unmatched.append(name + whyUnmatched(match));
        } else if (!preset.acceptedRoles().contains(match.role)) {
            result.unused.append(QStringLiteral("%1 (%2)").arg(name, match.role));
        } else {
            MapSet &set = sets[setKey(match.base)];
            if (set.maps.isEmpty())
                set.base = match.base; // as the first file, in name order ignoring case, spells it
            set.maps.append({dir.filePath(name), match});
        }
    }
    if (!unreadableNames.isEmpty()) {
        // Refused rather than left out: a map missing unseen would pack as its default.
        return Result::failure(QStringLiteral("'%1': names not valid in the system's encoding, which cannot be opened by name: %2")
                                   .arg(folder, unreadableNames.join(QStringLiteral(", "))));
    }
    for (MapSet &set : sets) {
        buildRequest(set, preset, outputFolder);
        result.sets.append(set);
    }
    if (const Result checked = checkOutputs(&result); !checked)
        return checked;
    *plan = result;
    return Result();
}

QString MapFolder::describe(const FolderPlan &plan, const Preset &preset)
{
    const int depth = plan.sets.isEmpty() ? preset.depth : plan.sets.constFirst().request.depth;
    QStringList parts{QStringLiteral("%1: %2 bits per channel").arg(preset.name).arg(depth)};
    if (!preset.import.isEmpty())
        parts.last() += QStringLiteral("; import: %1").arg(preset.import);
    for (const MapSet &set : plan.sets)
        parts.append(describeSet(set, preset));
    const std::pair<QString, QStringList> leftOut[] = {
        {QStringLiteral("not used by %1").arg(preset.name), plan.unused},
        {QStringLiteral("matched nothing"), plan.unmatched},
        {QStringLiteral("outputs, not read"), plan.outputs},
        {QStringLiteral("not images"), plan.notImages}};
    for (const auto &[label, files] : leftOut) {
        if (!files.isEmpty())
            parts.append(QStringLiteral("%1: %2").arg(label, files.join(QStringLiteral(", "))));
    }
    return parts.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
