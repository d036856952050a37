/*
 * Lists the files behind the slots, and checks whether the slots still match what a drop of those
 * files would give, by placing them afresh and comparing slot by slot.
 */
#include "app/LayoutRelay.h"

#include "pack/DropLayout.h"

#include <algorithm>

QStringList LayoutRelay::loadedFiles(const Slots &held)
{
    QStringList files;
    for (const ChannelState *slot : held) {
        // One packed channel empties the whole list, not just its own entry.
        if (slot->hasTexture && slot->fromPackedTexture)
            return {};
        if (slot->hasTexture && !slot->filePath.isEmpty())
            files.append(slot->filePath);
    }
    files.removeDuplicates();
    return files;
}

bool LayoutRelay::asDropped(const Slots &held, const QStringList &files, const Preset *preset)
{
    const DropLayout::Placement placement = DropLayout::place(files, preset);
    for (const ChannelState *slot : held) {
        const int channel = int(slot->channel);
        // Searched from the back because a later drop on the same channel replaces an earlier one.
        const auto last = std::find_if(placement.drops.crbegin(), placement.drops.crend(),
                                       [channel](const DropLayout::Drop &drop) { return drop.channel == channel; });
        if (last != placement.drops.crend()) {
            if (slot->filePath != last->file || slot->inverted != last->inverted
                || slot->sourceChannel != TextureChannel::Red)
                return false;
            continue;
        }
        const int fill = placement.defaults[size_t(channel)];
        if (fill >= 0) {
            // A default counts as untouched only as a texture without a file, not inverted, whose
            // first pixel has the fill's grey.
            const bool filled = slot->hasTexture && slot->filePath.isEmpty() && !slot->inverted
                                && qGray(slot->image.pixel(0, 0)) == fill;
            if (!filled)
                return false;
            continue;
        }
        // Neither a file nor a default belongs here, so the slot must be empty.
        if (slot->hasTexture)
            return false;
    }
    return true;
}
