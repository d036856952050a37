/*
 * Keeps an in-memory preset library in step with the JSON files on disk. Both watcher signals lead
 * to one full cycle: library and error list are rebuilt from scratch, the watched paths are
 * replaced, then changed() goes out, so its listeners find the new state. The constructor runs the
 * first two steps without the signal.
 */
#include "app/PresetFolder.h"

#include "base/Settings.h"

#include <QDir>
#include <QFileInfo>

PresetFolder::PresetFolder(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PresetFolder::reread);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &PresetFolder::reread);
    read();
    watch();
}

QString PresetFolder::path()
{
    return Settings::folder() + QStringLiteral("/presets");
}

void PresetFolder::read()
{
    m_library = PresetLibrary();
    m_unusable.clear();
    const QDir folder(path());
    for (const QString &file : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        if (const Result added = m_library.addFile(folder.filePath(file)); !added)
            m_unusable.append(tr("%1: unusable: %2").arg(file, added.reason()));
    }
}

// The folder, its files (an editor may rewrite one in place) and, for the folder's creation,
// the settings folder.
void PresetFolder::watch()
{
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    // The watcher drops a file once it is removed or renamed, so the whole set is built anew each
    // time.
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    QStringList paths;
    for (const QString &folder : {Settings::folder(), path()}) {
        if (QFileInfo(folder).isDir())
            paths.append(folder);
    }
    const QDir folder(path());
    for (const QString &file : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
        paths.append(folder.filePath(file));
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

void PresetFolder::reread()
{
    read();
    watch();
    emit changed();
}
