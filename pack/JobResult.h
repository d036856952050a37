#pragma once

#include <QString>
#include <QStringList>

#include <new>

// How one pack or split went: on failure a one-line reason naming the file; notes
// are what --verbose shows.
struct JobResult
{
    bool ok = true;
    QString error;
    QStringList notes;

    static JobResult failure(const QString &reason)
    {
        JobResult result;
        result.ok = false;
        result.error = reason;
        return result;
    }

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
