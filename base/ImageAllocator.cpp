#include "base/ImageAllocator.h"

#include "base/Platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace ImageAllocator {

namespace {

// Images from this size on are given pages of their own from the system.
constexpr qsizetype kLargeBytes = qsizetype(2) << 20;
// Mappings up to this size are kept once released, two of them, for the next image of the
// same size: a pack band by band allocates the same band, and the same planes, for every
// band, and a fresh mapping is faulted in and zeroed page by page each time.
constexpr size_t kSpareMaxBytes = size_t(16) << 20;
constexpr size_t kSpares = 2;

struct Mapping {
    void *address;
    size_t length;
};

std::mutex spareLock;
std::array<Mapping, kSpares> spares; // the oldest first
size_t spareCount = 0;

void *takeSpare(size_t length)
{
    const std::lock_guard<std::mutex> lock(spareLock);
    for (size_t index = spareCount; index-- > 0;) {
        if (spares[index].length == length) {
            void *address = spares[index].address;
            std::copy(spares.begin() + qsizetype(index) + 1, spares.begin() + qsizetype(spareCount),
                      spares.begin() + qsizetype(index));
            --spareCount;
            return address;
        }
    }
    return nullptr;
}

void release(void *info)
{
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping *>(info));
    if (mapping->length > kSpareMaxBytes) {
        Platform::freeLarge(mapping->address, mapping->length);
        return;
    }
    const std::lock_guard<std::mutex> lock(spareLock);
    if (spareCount == kSpares) {
        Platform::freeLarge(spares[0].address, spares[0].length);
        std::copy(spares.begin() + 1, spares.end(), spares.begin());
        --spareCount;
    }
    spares[spareCount++] = *mapping;
}

} // namespace

QImage allocate(const QSize &size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) >> 5) << 2;
    const qsizetype bytes = bytesPerLine * size.height();
    if (size.isEmpty() || bytes < kLargeBytes || bytesPerLine > std::numeric_limits<int>::max())
        return QImage(size, format);
    void *address = takeSpare(size_t(bytes));
    if (address) {
        // Cleared as a fresh mapping is: no image starts with another's pixels.
        std::memset(address, 0, size_t(bytes));
    } else {
        address = Platform::allocateLarge(size_t(bytes));
        if (!address)
            return QImage(size, format);
    }
    auto *mapping = new (std::nothrow) Mapping{address, size_t(bytes)};
    if (!mapping) {
        Platform::freeLarge(address, size_t(bytes));
        return QImage(size, format);
    }
    return QImage(static_cast<uchar *>(address), size.width(), size.height(), bytesPerLine, format, release, mapping);
}

} // namespace ImageAllocator
