#pragma once

#include <QImage>
#include <QSize>

// Allocates the processor's large working images. Big images get pages of their own from
// the system (on Linux transparent huge pages, so filling a 64 MB image takes a few hundred
// page faults instead of sixteen thousand), and a released mapping of up to 16 MB is kept
// for the next image of its size.
namespace ImageAllocator {

QImage allocate(const QSize &size, QImage::Format format);

} // namespace ImageAllocator
