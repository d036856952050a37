#pragma once

#include "base/Result.h"
#include "pack/MapRoles.h"
#include "pack/PackRequest.h"
#include "pack/Preset.h"

#include <QList>
#include <QString>
#include <QStringList>

// The maps of one texture set found in a folder: files whose names share a base name once
// the role word is taken out ("Rock_AO.png" and "rock_metallic.png" are set "Rock").
struct MapSet
{
    struct Map {
        QString file;
        MapRoles::Match match;
    };

    QString base;
    QList<Map> maps;
    PackRequest request;
    QString error; // why the set cannot be packed
    QString sizes; // maps of different sizes and what they are stretched to; empty if alike
    bool unchanged = false; // its output is already what its maps make
};

// What packing a folder with a preset would do, before anything is read or written.
struct FolderPlan
{
    QList<MapSet> sets; // by base name, ignoring case
    QStringList unused; // "rock_height.png (height)": roles the preset has no channel for
    QStringList unmatched; // image files whose names name no role, or nothing but one, with why
    QStringList outputs; // files named like any preset's outputs: never read as maps
    QStringList notImages; // files of a type Vantrel does not read
};

// Plans the packing of the image files directly in a folder: sets, their maps by role,
// and each set's request to write "<base><suffix>.png" into the output folder.
namespace MapFolder {

// `outputSuffixes` are those of every preset known: a file named like any preset's output is
// an output, never a map, whatever role words its name holds. Fails, naming the files, when a
// name cannot be read in the system's encoding or an output would be one of the maps.
Result plan(const QString &folder, const Preset &preset, const QStringList &outputSuffixes,
            const QString &outputFolder, FolderPlan *plan);
// The plan as text, one set after another, then the files left out.
QString describe(const FolderPlan &plan, const Preset &preset);

} // namespace MapFolder
