/*
 * Decides which part of a batch this process takes and picks that part's items. A part comes from
 * K/N text, from an indexed job or from a Slurm array task, and the numbers are checked before the
 * caller's Shard is touched, so it stays as it was on failure. select() then depends on 1 <= index
 * <= count: a count of 0 would never advance its loop. Processes split the work without overlap
 * only when they are given the same outputs and the same count.
 */
#include "cli/Shard.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr int kMaxShards = 1000000;

// A whole number from 0 to kMaxShards, as schedulers write them.
bool readCount(const QString &text, int *value)
{
    // At most seven digits keep toInt() from overflowing; the limit itself is tested after. A
    // missing variable arrives as empty text and fails here.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,7}$"));
    if (!digits.match(text).hasMatch())
        return false;
    *value = text.toInt();
    return *value <= kMaxShards;
}

Result fromSlurm(const QHash<QString, QString> &environment, Shard *shard)
{
    const QString names[] = {QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("SLURM_ARRAY_TASK_MIN"),
                             QStringLiteral("SLURM_ARRAY_TASK_COUNT")};
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!readCount(environment.value(names[i]), &values[i]))
            return Result::failure(QStringLiteral("%1 is '%2', not a number from 0 to %3: give --shard K/N")
                                   .arg(names[i], environment.value(names[i]))
                                   .arg(kMaxShards));
    }
    const auto [id, minimum, count] = values;
    int step = 1;
    const QString stepText = environment.value(QStringLiteral("SLURM_ARRAY_TASK_STEP"), QStringLiteral("1"));
    // A step of 0 has to be refused before the division below.
    if (!readCount(stepText, &step) || step < 1)
        return Result::failure(QStringLiteral("SLURM_ARRAY_TASK_STEP is '%1', not a step: give --shard K/N").arg(stepText));
    // A stepped array (0-30:10) numbers its tasks MIN, MIN+STEP, ...; a list with no common
    // step (1,4,5) tells no task its place, and guessing one could leave sets to no task.
    const int position = (id - minimum) / step;
    // With 0-30:10, task 20 has position 2 of 4 and becomes part 3/4. Task 4 of the list 1,4,5 has
    // position 3 with only 3 tasks and is refused. The test on the minimum is needed by itself: id
    // 0 with minimum 10 and step 10 leaves no remainder, and its position, -1, is below the count.
    if (count < 1 || id < minimum || (id - minimum) % step != 0 || position >= count)
        return Result::failure(QStringLiteral("Slurm array task %1 (of %2 from %3, step %4) has no place among the "
                                          "array's tasks; submit the array as a range (--array=0-N or "
                                          "--array=A-B:STEP) or give --shard K/N")
                               .arg(id)
                               .arg(count)
                               .arg(minimum)
                               .arg(step));
    *shard = Shard{position + 1, count};
    return Result();
}

} // namespace

Result Shard::parse(const QString &text, Shard *shard)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,7})/(\\d{1,7})$"));
    const QRegularExpressionMatch match = form.match(text);
    // Without a match the captured texts are null and read as 0; the test below then refuses them.
    const int index = match.captured(1).toInt();
    const int count = match.captured(2).toInt();
    if (!match.hasMatch() || count < 1 || count > kMaxShards || index < 1 || index > count)
        return Result::failure(QStringLiteral("'%1' is not K/N with K from 1 to N (N up to %2)").arg(text).arg(kMaxShards));
    *shard = Shard{index, count};
    return Result();
}

Result Shard::fromEnvironment(const QHash<QString, QString> &environment, int shardCount, Shard *shard)
{
    // A shard count wins over Slurm variables that are also set. Index 3 with a count of 4 gives
    // part 4/4.
    if (shardCount > 0) {
        const QString text = environment.value(QStringLiteral("JOB_COMPLETION_INDEX"));
        int index = 0;
        if (!readCount(text, &index) || index >= shardCount)
            return Result::failure(QStringLiteral("--shard-count %1 needs JOB_COMPLETION_INDEX from 0 to %2 (it is '%3')")
                                   .arg(shardCount)
                                   .arg(shardCount - 1)
                                   .arg(text));
        *shard = Shard{index + 1, shardCount};
        return Result();
    }
    // Asks whether the variable is set, not whether it has a value: an empty one is reported as an
    // error rather than taken as the whole plan.
    if (environment.contains(QStringLiteral("SLURM_ARRAY_TASK_ID")))
        return fromSlurm(environment, shard);
    *shard = Shard();
    return Result();
}

QHash<QString, QString> Shard::processEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> environment;
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

QList<int> Shard::select(const QByteArrayList &outputs) const
{
    std::vector<int> order(size_t(outputs.size()));
    std::iota(order.begin(), order.end(), 0);
    // QByteArray compares bytes as unsigned: no locale, no collation.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return outputs[a] < outputs[b]; });
    QList<int> taken;
    // Part 2/3 of seven outputs takes sorted positions 1 and 4. A part number above the number of
    // outputs takes nothing.
    for (size_t position = size_t(index - 1); position < order.size(); position += size_t(count))
        taken.append(order[position]);
    // Puts the chosen positions back in the given order, which the byte sort had lost.
    std::sort(taken.begin(), taken.end());
    return taken;
}

QList<QPair<QString, QString>> Shard::environmentVariables()
{
    return {{QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("this Slurm array task's number; without --shard it "
                                                                   "takes its part of the plan")},
            {QStringLiteral("SLURM_ARRAY_TASK_MIN"), QStringLiteral("the array's first task number")},
            {QStringLiteral("SLURM_ARRAY_TASK_COUNT"), QStringLiteral("the number of tasks, and so of parts")},
            {QStringLiteral("SLURM_ARRAY_TASK_STEP"), QStringLiteral("the step of a stepped array (--array=0-30:10)")},
            {QStringLiteral("JOB_COMPLETION_INDEX"), QStringLiteral("with --shard-count N, the Kubernetes indexed job's "
                                                                    "index, from 0: it takes part index + 1")}};
}
