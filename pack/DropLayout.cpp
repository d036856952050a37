/*
 * Spreads files dropped together over the four channels. Each file's name gives a role, and the
 * preset, or without one a fixed table, turns the role into a channel. Files that find no channel
 * are set aside by name. The preset's defaults come last, because they go only to channels that no
 * file took.
 */
#include "pack/DropLayout.h"

#include "pack/MapRoles.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The channel a role goes to without a preset; -1 for none.
int channelByFileName(const QString &role)
{
    // Roles missing here, such as smoothness or emission, give -1, so without a preset those files
    // are left over. Height, opacity and mask share channel 3.
    static const QHash<QString, int> kChannels = {
        {QStringLiteral("occlusion"), 0}, {QStringLiteral("roughness"), 1}, {QStringLiteral("metallic"), 2},
        {QStringLiteral("height"), 3},    {QStringLiteral("opacity"), 3},   {QStringLiteral("mask"), 3}};
    return kChannels.value(role, -1);
}

// The channel of `preset` that takes `role`, and whether it takes it as an inverted stand-in.
int channelOfPreset(const Preset &preset, const QString &role, bool *inverted)
{
    for (int index = 0; index < (preset.useAlpha ? 4 : 3); ++index) {
        const PresetChannel &channel = preset.channels[size_t(index)];
        // The first channel that accepts the role wins. A channel wanting roughness that also
        // accepts smoothness takes it as inverted, since the two roles differ.
        if (!channel.role.isEmpty() && channel.accepts(role)) {
            *inverted = role != channel.role;
            return index;
        }
    }
    return -1;
}

} // namespace

DropLayout::Placement DropLayout::place(const QStringList &files, const Preset *preset)
{
    Placement placement;
    placement.useAlpha = preset && preset->useAlpha;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        const QString role = MapRoles::roleOf(file);
        bool inverted = false;
        const int channel = role.isEmpty() ? -1 : preset ? channelOfPreset(*preset, role, &inverted) : channelByFileName(role);
        if (channel < 0) {
            placement.left.append(name);
            continue;
        }
        // A second file for a channel is added too, without removing the first, so whoever applies
        // the drops must keep their order.
        placement.drops.append({file, role, channel, inverted});
        placement.dropped[size_t(channel)] = true;
        // Matters only without a preset: channelOfPreset() gives channel 3 only if the preset uses
        // alpha.
        placement.useAlpha = placement.useAlpha || channel == 3;
    }
    for (int index = 0; preset && index < 4; ++index) {
        const int fill = preset->channels[size_t(index)].fill;
        if (!placement.dropped[size_t(index)] && (index < 3 || preset->useAlpha))
            placement.defaults[size_t(index)] = fill;
    }
    return placement;
}
