#include "base/Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many rows a helper thread costs more than it saves.
constexpr int kMinRowsPerBand = 64;
// Bands per thread: a thread that starts late or is held up leaves its share to the others.
constexpr int kBandsPerThread = 4;

} // namespace

void Parallel::forEachIndex(int count, int threads, const std::function<void(int index)> &task)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int index = next++; index < count; index = next++)
            task(index);
    };
    std::vector<std::thread> helpers;
    const int wanted = std::clamp(std::min(threads, count), 1, count > 0 ? count : 1) - 1;
    helpers.reserve(size_t(wanted));
    try {
        for (int i = 0; i < wanted; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads to be had: those started take the rest.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

void Parallel::forEachRowBand(int rows, const std::function<void(int first, int end)> &work)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    const int bands = std::clamp(rows / kMinRowsPerBand, 1, threads * kBandsPerThread);
    const int perBand = (rows + bands - 1) / bands;
    forEachIndex(bands, threads, [&](int band) { work(band * perBand, std::min(rows, (band + 1) * perBand)); });
}
