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
// A 16-bit gray plane at `size`, resampled by area: where the toolkit resamples by area and
// its result stays opaque (not both axes growing), the red component of its smooth scaling
// of an opaque RGBA64 image whose red, green and blue are the plane, read raw; elsewhere
// (pairs it paints, which move values, and blends that drift its alpha) our scaler's.
QImage scaled16(const QImage &plane, const QSize &size);
// The same at 16 bits: each slot's 16-bit plane through scaled16(), then interleaved
// (Format_RGBA64, or Format_RGBX64 with 65535 in the unused component).
QImage buildPackedTexture16(const ChannelState &red, const ChannelState &green, const ChannelState &blue,
                            const ChannelState &alpha, const QSize &size, bool useAlpha);

} // namespace ReferenceProcessor
