#pragma once

#include <QImage>
#include <QSize>

// Allocates the processor's large working images. On Linux, big images are
// mapped with transparent huge pages, so filling a 64 MB image takes a few
// hundred page faults instead of sixteen thousand; elsewhere it is a plain QImage.
namespace ImageAllocator {

QImage allocate(const QSize &size, QImage::Format format);

} // namespace ImageAllocator
