#pragma once

#include "core/ChannelState.h"

#include <QImage>
#include <QSize>

// The packing algorithm exactly as written down, one pixel at a time through the
// colour accessor. The fast processor must match it byte for byte.
namespace ReferenceProcessor {

QImage getImageFromChannelData(const ChannelState &state, const QSize &size);
QImage buildIsolatedPreview(const ChannelState &state, const QSize &size);
QImage buildPackedTexture(const ChannelState &red, const ChannelState &green, const ChannelState &blue,
                          const ChannelState &alpha, const QSize &size, bool useAlpha);
// The same at 16 bits: each slot's 16-bit plane through the toolkit's smooth scaling, then
// interleaved (Format_RGBA64, or Format_RGBX64 with 65535 in the unused component).
QImage buildPackedTexture16(const ChannelState &red, const ChannelState &green, const ChannelState &blue,
                            const ChannelState &alpha, const QSize &size, bool useAlpha);

} // namespace ReferenceProcessor
