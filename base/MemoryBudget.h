#pragma once

#include <QSize>
#include <QString>

// How much memory decoding and packing may take, and what they need. The budget comes from
// the machine: half its physical memory, or half the address space where the process's is
// limited; the command line may set another. A source whose decoded size, or a pack whose
// working images, would exceed it is refused before anything is allocated.
namespace MemoryBudget {

// The one bound on a packed texture's width and height, whatever asks for it.
constexpr int kMaxSide = 16384;

// The budget in force, in bytes.
qint64 bytes();
void setBytes(qint64 bytes);
// The machine's share: what bytes() is until setBytes is called.
qint64 machineDefault();

// Bytes a decoded image of `size` takes at `bytesPerPixel`.
qint64 imageBytes(const QSize &size, int bytesPerPixel);
// Bytes a floating-point source of `size` with `channels` channels takes while it is
// decoded: a float plane a channel, and the 16-bit image it is mapped onto.
qint64 floatImageBytes(const QSize &size, int channels);
// Bytes a pack to `output` at `depth` bits per channel (8 or 16) takes beside its decoded
// sources: four planes, one source plane at a time, and the texture (four channels at most),
// each channel one byte, or two at 16 bits.
qint64 packBytes(const QSize &output, int depth = 8);
// "1234 MB", rounded up.
QString megabytes(qint64 bytes);

} // namespace MemoryBudget
