#include "base/ImageAllocator.h"

#include <limits>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace ImageAllocator {

#ifdef Q_OS_LINUX

namespace {

constexpr qsizetype kHugePageBytes = qsizetype(2) << 20;

struct Mapping {
    void *address;
    size_t length;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace

QImage allocate(const QSize &size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) >> 5) << 2;
    const qsizetype bytes = bytesPerLine * size.height();
    if (size.isEmpty() || bytes < kHugePageBytes || bytesPerLine > std::numeric_limits<int>::max())
        return QImage(size, format);
    void *address = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return QImage(size, format);
    madvise(address, size_t(bytes), MADV_HUGEPAGE);
    return QImage(static_cast<uchar *>(address), size.width(), size.height(), bytesPerLine, format, unmap,
                  new Mapping{address, size_t(bytes)});
}

#else

QImage allocate(const QSize &size, QImage::Format format)
{
    return QImage(size, format);
}

#endif

} // namespace ImageAllocator
