#pragma once

#include "pack/PresetLibrary.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

// The user's presets: the JSON files of the "presets" folder beside the settings file, read
// again whenever a file there is added, changed or removed, so a new layout shows without a
// restart. The folder is watched from its parent until it exists.
class PresetFolder : public QObject
{
    Q_OBJECT

public:
    explicit PresetFolder(QObject *parent);

    // ~/.config/Vantrel/presets on Linux.
    static QString path();
    // The built-in presets and those of the folder's usable files.
    const PresetLibrary &library() const { return m_library; }
    // "file.json: unusable: reason", for each file that does not read.
    const QStringList &unusable() const { return m_unusable; }

signals:
    void changed();

private:
    void read();
    void watch();
    void reread();

    QFileSystemWatcher m_watcher;
    PresetLibrary m_library;
    QStringList m_unusable;
};
