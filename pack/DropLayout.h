#pragma once

#include "pack/PackRequest.h"
#include "pack/Preset.h"

#include <QString>
#include <QStringList>

#include <array>

// Where files dropped together go, by the roles their names speak of: as a preset lays its
// channels out (stand-ins inverted, channels the preset gives a default filled with it), or,
// with no preset, by file name: occlusion to red, roughness to green, metallic to blue and
// height, opacity or a mask to alpha.
namespace DropLayout {

struct Placement {
    std::array<SlotSource, 4> sources; // an empty source: nothing dropped for the slot, and no default
    std::array<bool, 4> inverted = {};
    std::array<bool, 4> dropped = {}; // the slot got one of the files
    bool useAlpha = false; // the preset's alpha, or an alpha map dropped by file name
    QStringList unused; // "rock_height.png (height)": roles the layout has no channel for
    QStringList unmatched; // file names that name no role
};

// `preset` null: by file name.
Placement place(const QStringList &files, const Preset *preset);

} // namespace DropLayout
