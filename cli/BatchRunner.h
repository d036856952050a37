#pragma once

#include "base/WriteGuard.h"
#include "pack/JobResult.h"
#include "cli/Manifest.h"

#include <QList>

#include <functional>

// Packs the sets of a manifest on worker threads. Each set is independent: its own
// decoding, packing and atomic write, so one failure touches nothing else.
class BatchRunner
{
public:
    BatchRunner() = delete;

    // Called, one call at a time, after each set: the row's index, its result, the time it
    // took and the number of rows finished so far.
    using Progress = std::function<void(int index, const JobResult &result, qint64 milliseconds, int finished, int total)>;

    // One result per row, in the manifest's order; no set writes over what `files` protects.
    static QList<JobResult> run(const QList<ManifestRow> &rows, int workers, const WriteGuard &files,
                                const Progress &progress);
};
