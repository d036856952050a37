#pragma once

#include "cli/ContentKey.h"
#include "cli/Manifest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One set of a batch from plan to outcome: what it reads, its key, and what became of it.
struct BatchItem
{
    enum class Status { Pending, Packed, Skipped, Failed };

    QString name; // the set's base name, or "line N" of a manifest
    QString label; // how the summary names it: "set 'rock' (out/rock_orm.png)"
    ManifestRow row;
    QList<InputDigest> inputs;
    QByteArray key; // empty unless outputs are recorded
    Status status = Status::Pending;
    QString reason;
    qint64 bytes = 0; // of the output written
    qint64 milliseconds = 0;
    QStringList notes; // what --verbose shows of a packed set
    QString caution; // what the summary says of a packed set even without --verbose
};
