#pragma once

#include "base/GuardedFile.h"
#include "base/Result.h"
#include "base/WriteGuard.h"
#include "cli/BatchItem.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <vector>

class QTextStream;

// Runs the sets of one part of a batch: reads what each set would be made from, skips
// those whose output is still exactly what they make, packs the rest on worker threads,
// and records how each output was made beside it.
class BatchSession
{
public:
    struct Options {
        int workers = 1;
        bool skipUnchanged = false;
        bool recordOutputs = false; // keep the content keys beside the outputs
        bool digestInputs = false; // hash the inputs even when no key is kept (for a report)
        QByteArray presetContent;
        bool progressJson = false; // one JSON line a finished set
        bool progressCount = false; // the terminal's progress line (ProgressLine), redrawn in place
        WriteGuard files; // the inputs and outputs of the whole plan, never written over but as themselves
    };

    // The maps and outputs of every set of a plan (all parts of it, not only this one's).
    static WriteGuard filesOf(const QList<BatchItem> &plan);

    BatchSession(const QList<BatchItem> &items, const Options &options, QTextStream &err);

    // Reads the inputs and the records; marks the sets whose output is current as skipped.
    void checkOutputs();
    // Whether the report (if named) and the records of outputs could be written; checked
    // before anything is packed.
    Result checkWrites(const QString &report) const;
    // Packs every set not skipped.
    void run();
    // Records the outputs just packed; false, with the reason, when a record cannot be written
    // (the outputs themselves are whole).
    Result recordOutputs();

    const QList<BatchItem> &items() const { return m_items; }

private:
    void finished(BatchItem &item);
    QString setInProgress() const;

    QList<BatchItem> m_items;
    Options m_options;
    std::vector<CommittedFile> m_committed; // by item: what its pack wrote
    QTextStream &m_err;
    int m_finished = 0;
    QElapsedTimer m_started;
};
