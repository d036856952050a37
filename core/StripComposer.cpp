/*
 * Packs a texture band by band: a caller asks whether a source can be streamed, then which source
 * rows a band reads, and hands in windows of those rows to get the band's pixels.
 */
#include "core/StripComposer.h"

#include "core/Interleaver.h"
#include "core/PlaneScaler.h"
#include "core/TextureProcessor.h"

bool StripComposer::streams(const QSize &source, const QSize &size, int depth)
{
    // Every 16-bit scaling is ours; a constant is read whole.
    return source.isEmpty() || SlotPlanes::isOnePixel(source) || depth == 16
        || SlotPlanes::streams8(source, size);
}

std::pair<int, int> StripComposer::sourceRows(const QSize &source, const QSize &size, int y0, int y1)
{
    if (source.isEmpty())
        return {0, 0};
    // The one row serves every band, whatever y0 and y1 are.
    if (SlotPlanes::isOnePixel(source))
        return {0, 1};
    return PlaneScaler::sourceRows(source.height(), size.height(), y0, y1);
}

QImage StripComposer::packedRows(const std::array<Window, 4> &windows, const QSize &size, bool useAlpha, int depth,
                                 int y0, int count)
{
    QImage rows = depth == 16 ? Interleaver::packedRows16(windows, size, useAlpha, y0, y0 + count)
                              : Interleaver::packedRows8(windows, size, useAlpha, y0, y0 + count);
    // A null band is passed on unstamped for the caller to check.
    if (!rows.isNull())
        TextureProcessor::stampDensity(rows);
    return rows;
}
