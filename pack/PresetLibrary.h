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
    bool addFile(const QString &path, QString *error);
    const Preset *find(const QString &name) const;
    const QList<Preset> &presets() const { return m_presets; }
    // "gltf-orm, unreal-orm, ...", for messages.
    QString names() const;

private:
    QList<Preset> m_presets;
};
