#pragma once

#include "pack/Preset.h"

#include <QList>
#include <QString>

// The presets a command may name: the built-in ones, embedded in the program, and those of
// the files the user adds.
class PresetLibrary
{
public:
    PresetLibrary();

    // Adds the preset in a JSON file; its name must not be taken already.
    Result addFile(const QString &path);
    // Reads the preset in a JSON file, as --preset-file and the window's presets folder hold it.
    static Result readFile(const QString &path, Preset *preset);
    const Preset *find(const QString &name) const;
    const QList<Preset> &presets() const { return m_presets; }
    // "gltf-orm, unreal-orm, ...", for messages.
    QString names() const;

private:
    QList<Preset> m_presets;
};
