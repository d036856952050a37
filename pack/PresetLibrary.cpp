#include "pack/PresetLibrary.h"

#include "base/RegularFile.h"

#include <QDir>
#include <QFile>

PresetLibrary::PresetLibrary()
{
    // The presets' resource object lives in a static library: naming it keeps it linked.
    Q_INIT_RESOURCE(presets);
    const QDir folder(QStringLiteral(":/presets"));
    for (const QString &file : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile resource(folder.filePath(file));
        Preset preset;
        QString error;
        if (!resource.open(QIODevice::ReadOnly) || !Preset::parse(resource.readAll(), file, &preset, &error))
            qFatal("built-in preset %s: %s", qPrintable(file), qPrintable(error));
        m_presets.append(preset);
    }
}

bool PresetLibrary::addFile(const QString &path, QString *error)
{
    // A preset is a few hundred bytes; a bound keeps a wrong file from filling the memory.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    QByteArray json;
    QString reason;
    if (!RegularFile::read(path, kMaxBytes, &json, &reason)) {
        *error = QStringLiteral("'%1': cannot be read: %2").arg(path, reason);
        return false;
    }
    Preset preset;
    if (!Preset::parse(json, path, &preset, error))
        return false;
    if (find(preset.name)) {
        *error = QStringLiteral("'%1': a preset named '%2' exists already").arg(path, preset.name);
        return false;
    }
    m_presets.append(preset);
    return true;
}

const Preset *PresetLibrary::find(const QString &name) const
{
    for (const Preset &preset : m_presets) {
        if (preset.name == name)
            return &preset;
    }
    return nullptr;
}

QString PresetLibrary::names() const
{
    QStringList names;
    for (const Preset &preset : m_presets)
        names.append(preset.name);
    return names.join(QStringLiteral(", "));
}
