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

} // namespace ReferenceProcessor
