#include "ParallelRows.h"

#include <QThread>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many rows a helper thread costs more than it saves.
constexpr int kMinRowsPerBand = 64;

} // namespace

void ParallelRows::forEach(int rows, const std::function<void(int first, int end)> &work)
{
    const int bands = std::clamp(rows / kMinRowsPerBand, 1, std::max(1, QThread::idealThreadCount()));
    const int perBand = (rows + bands - 1) / bands;
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    int band = 1;
    try {
        for (; band < bands; ++band)
            helpers.emplace_back(work, band * perBand, std::min(rows, (band + 1) * perBand));
    } catch (const std::system_error &) {
        // No thread to be had: the bands left are done on this one.
    }
    for (int left = band; left < bands; ++left)
        work(left * perBand, std::min(rows, (left + 1) * perBand));
    work(0, std::min(rows, perBand));
    for (std::thread &helper : helpers)
        helper.join();
}
