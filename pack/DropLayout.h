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

struct Drop {
    QString file;
    QString role; // the role the file's name speaks of
    int channel = 0;
    bool inverted = false; // a stand-in, such as smoothness for roughness
};

struct Placement {
    QList<Drop> drops; // in the order the files came; a later file for a channel replaces an earlier one
    std::array<bool, 4> dropped = {}; // some file goes to the channel
    std::array<int, 4> defaults = {-1, -1, -1, -1}; // the preset's value for a channel no file goes to
    bool useAlpha = false; // the preset's alpha, or an alpha map dropped by file name
    QStringList left; // the names of the files that name no role, or one the layout has no channel for
};

// `preset` null: by file name.
Placement place(const QStringList &files, const Preset *preset);

} // namespace DropLayout
