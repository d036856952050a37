#pragma once

#include "base/Result.h"
#include "base/WriteGuard.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// How one output was made, and what it was when written.
struct OutputRecord
{
    QByteArray key; // ContentKey::of its sources, preset and options
    QByteArray sha256; // hex, of the output's bytes
    qint64 size = -1;
};

// The records of the outputs in one folder, kept in a small file of ours in that folder.
// Reading is tolerant: a missing, unreadable or damaged record, or a link in its place, is an
// empty one (everything is packed again). Writing merges under a lock file and replaces the
// record atomically, so processes writing into one folder at once keep each other's entries;
// the record and its lock are never written through a link. Both take time in proportion to
// the record's entries (and a sort of their names).
namespace KeyRecord {

// ".vantrel-keys": hidden, so that listings of maps do not show it.
QString fileName();
// By output file name.
QHash<QString, OutputRecord> read(const QString &folder);
// Whether the record and its lock in `folder` could be written: neither a link nor anything
// but a regular file, and not a file `guard` protects.
Result check(const QString &folder, const WriteGuard &guard);
// Adds or replaces these entries, keeping the others; never over a file `guard` protects.
Result update(const QString &folder, const QHash<QString, OutputRecord> &entries, const WriteGuard &guard);
// Why the output at `path` cannot be kept as it is, or empty when it is exactly the recorded
// one made with `key`.
QString staleReason(const QString &path, const QByteArray &key, const QHash<QString, OutputRecord> &records);

} // namespace KeyRecord
