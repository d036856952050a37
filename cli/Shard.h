#pragma once

#include "base/Result.h"

#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// One of N parts of a batch, so that many processes, on one host or on a scheduler's many,
// share the work without talking to each other. The plan is put in one order, by output
// path compared byte by byte, and part K takes every set whose position in it, modulo N,
// is K - 1: every set belongs to exactly one part for every N.
struct Shard
{
    int index = 1; // K, from 1 to count
    int count = 1; // N

    bool isWhole() const { return count == 1; }
    // "K/N".
    QString text() const { return QStringLiteral("%1/%2").arg(index).arg(count); }

    // Reads "K/N", K from 1 to N.
    static Result parse(const QString &text, Shard *shard);
    // The part a scheduler gives this process through its environment, when neither
    // --shard nor --shard-count says otherwise: a Slurm array task (SLURM_ARRAY_TASK_ID,
    // SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT and, for stepped arrays,
    // SLURM_ARRAY_TASK_STEP), or, with `shardCount` above 0, a Kubernetes indexed job
    // (JOB_COMPLETION_INDEX, from 0). No such variable: the whole plan.
    static Result fromEnvironment(const QHash<QString, QString> &environment, int shardCount, Shard *shard);
    // Each variable fromEnvironment reads, with what it tells, as the manual lists them.
    static QList<QPair<QString, QString>> environmentVariables();
    // The process's own environment as fromEnvironment reads it.
    static QHash<QString, QString> processEnvironment();

    // The positions, in the given order, of the items this part takes; `outputs` are the
    // items' output paths (in any order; equal paths keep their given order).
    QList<int> select(const QByteArrayList &outputs) const;
};
