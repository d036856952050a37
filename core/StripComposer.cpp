#include "core/StripComposer.h"

#include "core/Interleaver.h"
#include "core/PlaneScaler.h"
#include "core/TextureProcessor.h"

namespace {

// A source with no rows to read, or one pixel: read whole, whatever the band.
bool readsWhole(const QSize &source)
{
    return source.isEmpty() || source == QSize(1, 1);
}

} // namespace

bool StripComposer::streams(const QSize &source, const QSize &size, int depth)
{
    // Every 16-bit scaling is ours.
    return readsWhole(source) || depth == 16 || SlotPlanes::streams8(source, size);
}

std::pair<int, int> StripComposer::sourceRows(const QSize &source, const QSize &size, int y0, int y1)
{
    if (readsWhole(source))
        return {0, source.height()};
    return PlaneScaler::sourceRows(source.height(), size.height(), y0, y1);
}

QImage StripComposer::packedRows(const std::array<Window, 4> &windows, const QSize &size, bool useAlpha, int depth,
                                 int y0, int count)
{
    QImage rows = depth == 16 ? Interleaver::packedRows16(windows, size, useAlpha, y0, y0 + count)
                              : Interleaver::packedRows8(windows, size, useAlpha, y0, y0 + count);
    if (!rows.isNull())
        TextureProcessor::stampDensity(rows);
    return rows;
}
