#pragma once

#include "base/Result.h"
#include "pack/PackRequest.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

// One output channel of a preset: the map it holds, the maps that may stand in for it once
// inverted (smoothness for roughness), and its value when no map is given.
struct PresetChannel
{
    QString role; // empty: the engine ignores the channel, which holds `fill`
    QStringList invertedFrom;
    int fill = -1; // -1: the channel needs a map

    bool accepts(const QString &mapRole) const { return mapRole == role || invertedFrom.contains(mapRole); }
};

// An engine's channel layout, read from a small JSON file:
//   {"name": "gltf-orm", "description": "...",
//    "documentation": {"title": "...", "section": "...", "url": "...", "notes": "..."},
//    "suffix": "_ORM", "depth": 16, "format": "ktx2",
//    "gpu": {"encoding": "bc7", "mips": true},
//    "import": "the engine's setting that reads the texture as linear data",
//    "channels": {"r": {"role": "occlusion", "default": 255},
//                 "g": {"role": "roughness", "inverted": ["smoothness"]},
//                 "b": {"role": "metallic", "default": 0}}}
// Channels r, g and b are required; a gives RGBA output. Roles are those of MapRoles.
struct Preset
{
    QString name;
    QString description;
    QString documentation; // "title, section (url)"
    QString suffix; // what the output's name adds to a set's base name; default "_<name>"
    // How the engine must import the texture: it holds data, not colour, so it is read
    // linear (sRGB off). The engine's own name for that setting.
    QString import;
    int depth = 8; // bits per channel, unless the command line says otherwise
    QString format; // the suffix batch-dir's outputs take, unless the command line says otherwise; empty: png
    // A .dds or .ktx2 output's encoding and mipmaps, unless the command line says otherwise:
    // BC7 with mipmaps where the preset names none.
    GpuTextureOptions gpu = defaultGpu();

    static GpuTextureOptions defaultGpu();
    // "bc7 with mipmaps", for listings.
    QString describeGpu() const;
    std::array<PresetChannel, 4> channels;
    bool useAlpha = false;

    // Reads a preset; `origin` names the file in messages.
    static Result parse(const QByteArray &json, const QString &origin, Preset *preset);

    // The roles the preset takes maps for, in channel order, stand-ins after each role.
    QStringList acceptedRoles() const;
    // "  r  occlusion   ": a channel's letter and role (or "(unused)"), as listings begin a line.
    QString channelHeading(int index) const;
    // "occlusion, roughness (or smoothness), metallic": the roles, each after `prefix`.
    QString describeRoles(const QString &prefix = QString()) const;
    // "--occlusion, --roughness (or --smoothness), --metallic": how the command line names them.
    QString describeOptions() const;
    // Fills the request's sources, inversions and alpha use from maps given by role. A role
    // the preset does not take, two maps for one channel, or a required channel with no map
    // fails with the reason.
    Result assign(const QHash<QString, SlotSource> &maps, PackRequest *request) const;
};
