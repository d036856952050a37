#pragma once

#include "base/Result.h"
#include "base/WriteGuard.h"
#include "cli/BatchItem.h"
#include "cli/Shard.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What a batch did, for scripts: one JSON document for --report, one JSON line a set for
// --progress json. The document:
//   {"program": "vantrel-cli", "version": "1.0.0", "command": "batch-dir",
//    "shard": {"index": 1, "count": 1}, "exit_code": 0,
//    "sets": [{"name", "output", "status": "packed" | "skipped" | "failed", "reason",
//              "inputs": [{"path", "size", "sha256"}], "bytes", "milliseconds"}],
//    "totals": {"sets", "packed", "skipped", "failed", "bytes", "milliseconds"}}
namespace Report {

QString statusName(BatchItem::Status status);
// One set as the document lists it.
QJsonObject describe(const BatchItem &item);
// The progress line of a finished set: describe() plus "finished" and "total".
QByteArray progressLine(const BatchItem &item, int finished, int total);
QByteArray document(const QString &command, const Shard &shard, const QList<BatchItem> &items, int exitCode,
                    qint64 milliseconds);
// Whether the report could be written at `path`: a regular file or nothing (a link to a
// regular file stays a link and its target is replaced), and none of the run's inputs and
// outputs that `guard` holds. Checked before a run, so that a refusal comes before the work.
Result check(const QString &path, const WriteGuard &guard);
// Written atomically, after the same checks: a reader sees the whole document or none.
Result write(const QString &path, const QByteArray &document, const WriteGuard &guard);

} // namespace Report
