#include "base/Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many rows a helper thread costs more than it saves, or below this many pixels
// where rows are wider than 4096: a band of a 16384-pixel-wide image has rows enough at 16.
constexpr int kMinRowsPerBand = 64;
constexpr qint64 kMinPixelsPerBand = qint64(kMinRowsPerBand) * 4096;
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

void Parallel::forEachRowBand(int rows, int width, const std::function<void(int first, int end)> &work)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    const qint64 wanted = std::max<qint64>(rows / kMinRowsPerBand, qint64(rows) * std::max(1, width) / kMinPixelsPerBand);
    const int bands = int(std::clamp<qint64>(wanted, 1, std::max(1, std::min(rows, threads * kBandsPerThread))));
    const int perBand = (rows + bands - 1) / bands;
    forEachIndex(bands, threads, [&](int band) { work(band * perBand, std::min(rows, (band + 1) * perBand)); });
}
