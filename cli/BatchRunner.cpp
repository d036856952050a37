#include "cli/BatchRunner.h"

#include "base/MemoryBudget.h"
#include "cli/PackArguments.h"
#include "pack/PackPlan.h"
#include "pack/Packer.h"
#include "base/Parallel.h"

#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Admits a set only while what the running sets need, with its own need, fits the memory
// budget, whatever the number of workers; a set alone is always admitted, and its own
// check refuses it if it does not fit.
class MemoryGate
{
public:
    void acquire(qint64 bytes)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_freed.wait(lock, [&] { return m_running == 0 || m_inUse + bytes <= MemoryBudget::bytes(); });
        m_inUse += bytes;
        ++m_running;
    }

    void release(qint64 bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_inUse -= bytes;
            --m_running;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    qint64 m_inUse = 0;
    int m_running = 0;
};

// The time taken is the pack's own, not the wait for memory.
JobResult runRow(const ManifestRow &row, qint64 need, MemoryGate &gate, const WriteGuard &files, qint64 *milliseconds)
{
    *milliseconds = 0;
    if (!row.error.isEmpty())
        return JobResult::failure(row.error);
    gate.acquire(need);
    QElapsedTimer timer;
    timer.start();
    const JobResult result = JobResult::guarded([&] { return Packer::run(row.request, PackArguments::remedies(), &files); });
    *milliseconds = timer.elapsed();
    gate.release(need);
    return result;
}

// How many of the sets could run at once within the budget, the smallest first: more
// workers than that would only wait, each holding memory of its own (stack, allocator).
int setsThatFitAtOnce(std::vector<qint64> needs)
{
    std::sort(needs.begin(), needs.end());
    qint64 total = 0;
    int count = 0;
    for (qint64 need : needs) {
        total += need;
        if (count > 0 && total > MemoryBudget::bytes())
            break;
        ++count;
    }
    return std::max(count, 1);
}

} // namespace

QList<JobResult> BatchRunner::run(const QList<ManifestRow> &rows, int workers, const WriteGuard &files,
                                  const Progress &progress)
{
    std::vector<JobResult> results(size_t(rows.size()));
    std::vector<qint64> needs;
    for (const ManifestRow &row : rows)
        needs.push_back(row.error.isEmpty() ? PackPlan::of(row.request).bytes : 0);
    MemoryGate gate;
    std::mutex progressLock;
    int finished = 0;
    Parallel::forEachIndex(int(rows.size()), std::min(workers, setsThatFitAtOnce(needs)), [&](int index) {
        qint64 milliseconds = 0;
        results[size_t(index)] = runRow(rows[index], needs[size_t(index)], gate, files, &milliseconds);
        const std::lock_guard<std::mutex> lock(progressLock);
        ++finished;
        if (progress)
            progress(index, results[size_t(index)], milliseconds, finished, int(rows.size()));
    });
    return QList<JobResult>(results.begin(), results.end());
}
