#pragma once

#include <QString>
#include <QStringList>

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
};
