#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

class QFile;

// Opening files that are meant to be regular files: a FIFO, a device or a folder at the path
// (directly or through a link) is refused before anything could block on it, and what is read
// whole is bounded.
namespace RegularFile {

// Opens `path` for reading into `file` only if it is a regular file; opening never waits for
// a writer. A failure says why, in the system's words where it has them.
Result open(const QString &path, QFile *file);
// The whole file, if it is a regular file of at most `maxBytes`.
Result read(const QString &path, qint64 maxBytes, QByteArray *bytes);
// The file a path names, as the system resolves it (links and ".." in that order); for a file
// that does not exist yet, its folder so resolved. Two paths to one file give one identity.
QString identity(const QString &path);

} // namespace RegularFile
