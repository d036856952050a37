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
        // A built-in preset that does not read is a fault of the build, caught by the tests.
        const bool read = resource.open(QIODevice::ReadOnly) && Preset::parse(resource.readAll(), file, &preset);
        Q_ASSERT(read);
        if (read)
            m_presets.append(preset);
    }
}

Result PresetLibrary::addFile(const QString &path)
{
    Preset preset;
    if (const Result read = readFile(path, &preset); !read)
        return read;
    if (find(preset.name))
        return Result::failure(QStringLiteral("'%1': a preset named '%2' exists already").arg(path, preset.name));
    m_presets.append(preset);
    return Result();
}

Result PresetLibrary::readFile(const QString &path, Preset *preset)
{
    // A preset is a few hundred bytes; a bound keeps a wrong file from filling the memory.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    QByteArray json;
    if (const Result read = RegularFile::read(path, kMaxBytes, &json); !read)
        return read.prefixed(QStringLiteral("'%1': cannot be read: ").arg(path));
    return Preset::parse(json, path, preset);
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
