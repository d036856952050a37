#include "ParallelRows.h"

#include <QThread>

#include <algorithm>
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
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(work, band * perBand, std::min(rows, (band + 1) * perBand));
    work(0, std::min(rows, perBand));
    for (std::thread &helper : helpers)
        helper.join();
}
