#pragma once

#include "base/Result.h"

#include <QHash>
#include <QSet>
#include <QString>

// The files one run reads and writes, compared as the files they are (device and inode
// where the file exists, else the path as the system resolves it), so that links, hard
// links and "./a/../a.png" spellings are caught: what the run reads is never written, and
// an output is written only as itself.
class WriteGuard
{
public:
    // `what` names the file in messages: "the map", "the manifest", "the preset file".
    void addInput(const QString &path, const QString &what);
    void addOutput(const QString &path);

    // Why `path` may not be written as the output it was added as; done when it may.
    Result checkOutput(const QString &path) const;
    // Why `path` (a report, a record) may not be written: it is an input or an output.
    Result checkOther(const QString &path) const;

private:
    struct Identity {
        QString resolved;
        QString node; // "device:inode", empty where the file does not exist
    };
    static Identity identify(const QString &path);
    Result checkInputs(const QString &path, const Identity &identity) const;

    QHash<QString, QString> m_inputByResolved; // to the path and what it is, "the map 'a.png'"
    QHash<QString, QString> m_inputByNode;
    QHash<QString, QSet<QString>> m_outputsByResolved; // to the spellings the outputs were added as
    QHash<QString, QSet<QString>> m_outputsByNode;
};
