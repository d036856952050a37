#include "cli/MapFolder.h"

#include "imageio/ExrReader.h"
#include "imageio/ImageFormatPlugins.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>

namespace {

bool isReadableImage(const QString &file)
{
    ImageFormatPlugins::ensureRegistered();
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return ExrReader::isExr(file) || formats.contains(QFileInfo(file).suffix().toLower().toLatin1());
}

bool isOutputName(const QString &file, const Preset &preset)
{
    const QFileInfo info(file);
    return info.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0
           && info.completeBaseName().endsWith(preset.suffix, Qt::CaseInsensitive);
}

// Gathers a set's maps by role and lets the preset place them.
void buildRequest(MapSet &set, const Preset &preset, const QString &outputFolder)
{
    set.request.output = QDir(outputFolder).filePath(set.base + preset.suffix + QStringLiteral(".png"));
    QHash<QString, SlotSource> byRole;
    QHash<QString, QString> fileOfRole;
    for (const MapSet::Map &map : set.maps) {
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
        const QString rule = QStringLiteral("%1 '%2'").arg(map.match.suffix ? QStringLiteral("suffix") : QStringLiteral("word"),
                                                           map.match.spelling);
        const QString inverted = set.request.inverted[size_t(index)]
                                     ? QStringLiteral(", %1 inverted").arg(map.match.role)
                                     : QString();
        return head + QStringLiteral("  %1 (%2%3)").arg(QFileInfo(map.file).fileName(), rule, inverted);
    }
    return head;
}

QString describeSet(const MapSet &set, const Preset &preset)
{
    QStringList lines{QStringLiteral("%1 -> %2").arg(set.base, set.request.output)};
    if (set.error.isEmpty()) {
        for (int index = 0; index < (preset.useAlpha ? 4 : 3); ++index)
            lines.append(describeChannel(set, preset, index));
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

Result MapFolder::plan(const QString &folder, const Preset &preset, const QString &outputFolder, FolderPlan *plan)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return Result::failure(QStringLiteral("'%1': not a folder").arg(folder));
    FolderPlan result;
    QMap<QString, MapSet> sets; // by lower-case base name
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (!isReadableImage(name)) {
            result.notImages.append(name);
            continue;
        }
        if (isOutputName(name, preset)) {
            result.outputs.append(name);
            continue;
        }
        const MapRoles::Match match = MapRoles::match(name);
        if (match.role.isEmpty() || match.base.isEmpty()) {
            result.unmatched.append(name);
        } else if (!preset.acceptedRoles().contains(match.role)) {
            result.unused.append(QStringLiteral("%1 (%2)").arg(name, match.role));
        } else {
            MapSet &set = sets[match.base.toLower()];
            if (set.maps.isEmpty())
                set.base = match.base; // as the first file, in name order ignoring case, spells it
            set.maps.append({dir.filePath(name), match});
        }
    }
    for (MapSet &set : sets) {
        buildRequest(set, preset, outputFolder);
        result.sets.append(set);
    }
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
