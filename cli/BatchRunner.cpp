#include "BatchRunner.h"

#include "PackJob.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

QList<JobResult> BatchRunner::run(const QList<ManifestRow> &rows, int workers, const Progress &progress)
{
    std::vector<JobResult> results(size_t(rows.size()));
    std::atomic<int> next{0};
    std::mutex progressLock;
    int finished = 0;
    const auto work = [&] {
        for (int index = next++; index < rows.size(); index = next++) {
            const ManifestRow &row = rows[index];
            results[size_t(index)] = row.error.isEmpty() ? PackJob::run(row.request) : JobResult::failure(row.error);
            const std::lock_guard<std::mutex> lock(progressLock);
            ++finished;
            if (progress)
                progress(finished, int(rows.size()));
        }
    };
    std::vector<std::thread> threads;
    const int count = std::clamp(workers, 1, std::max(1, int(rows.size())));
    for (int i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    return QList<JobResult>(results.begin(), results.end());
}
