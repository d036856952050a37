#pragma once

#include "base/GuardedFile.h"
#include "base/Result.h"

#include <QStringList>

#include <new>

// How one pack or split went: its Result (a failure's reason names the file), the notes
// --verbose shows and the files written, hashed as they were written.
struct JobResult
{
    Result result;
    QStringList notes;
    QList<CommittedFile> written;

    bool ok() const { return result.ok(); }

    static JobResult failure(const QString &reason) { return {Result::failure(reason), {}, {}}; }

    // Runs `job`; memory that runs out on the way fails that job, not the program.
    template <typename Job>
    static JobResult guarded(Job job)
    {
        try {
            return job();
        } catch (const std::bad_alloc &) {
            return failure(QStringLiteral("not enough memory"));
        }
    }
};
