/*
 * Keeps one process-wide memory budget in an atomic and estimates what images and packs will take,
 * to be held against it. The budget is filled from the machine on the first read unless setBytes
 * ran before. The float and pack estimates both go through imageBytes, so they share its
 * saturation.
 */
#include "base/MemoryBudget.h"

#include "base/ByteSize.h"
#include "base/Platform.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Where the machine says nothing: enough for four 16384 x 16384 sources and their pack.
constexpr qint64 kFallback = qint64(8) * 1024 * kMiB;

// 0 means not set yet, so setBytes(0) brings the machine's default back at the next read.
std::atomic<qint64> g_budget{0};

} // namespace

qint64 MemoryBudget::machineDefault()
{
    qint64 available = Platform::physicalMemory();
    const qint64 limit = Platform::processMemoryLimit();
    if (limit > 0)
        available = available > 0 ? std::min(available, limit) : limit;
    return available > 0 ? available / 2 : kFallback;
}

qint64 MemoryBudget::bytes()
{
    qint64 budget = g_budget.load();
    if (budget == 0) {
        qint64 expected = 0;
        // Succeeds only while the budget is still 0: a setBytes that lands during machineDefault
        // is kept, and the reload returns it.
        g_budget.compare_exchange_strong(expected, machineDefault());
        budget = g_budget.load();
    }
    return budget;
}

void MemoryBudget::setBytes(qint64 bytes)
{
    g_budget.store(bytes);
}

qint64 MemoryBudget::imageBytes(const QSize &size, int bytesPerPixel)
{
    // A header may claim sides near 2^31: the product saturates rather than overflows.
    const qint64 pixels = qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
    if (bytesPerPixel > 0 && pixels > std::numeric_limits<qint64>::max() / bytesPerPixel)
        return std::numeric_limits<qint64>::max();
    return pixels * bytesPerPixel;
}

qint64 MemoryBudget::floatImageBytes(const QSize &size, int channels)
{
    constexpr int kFloatBytes = 4;
    constexpr int kMappedBytes = 8;
    return imageBytes(size, channels * kFloatBytes + kMappedBytes);
}

qint64 MemoryBudget::packBytes(const QSize &output, int depth)
{
    constexpr int kPlanes = 4 + 1;
    constexpr int kTextureChannels = 4;
    // At 8 bits this is 9 bytes a pixel, at 16 bits 18: a 16384 x 16384 pack counts as 2304 MiB or
    // 4608 MiB.
    return imageBytes(output, (kPlanes + kTextureChannels) * (depth / 8));
}

QString MemoryBudget::megabytes(qint64 bytes)
{
    return ByteSize::wholeMegabytes(bytes);
}
