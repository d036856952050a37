#include "core/SlotPlanes.h"

#include "core/ComponentReader.h"
#include "core/PlaneScaler.h"
#include "core/TextureProcessor.h"

namespace {

// v becomes 255 - v, in a loop the compiler vectorises; a row's padding is never read.
void invertRow(uchar *row, int width)
{
    for (int x = 0; x < width; ++x)
        row[x] = uchar(~row[x]);
}

// The empty fill at 16 bits: 0 stays 0, 255 becomes 65535.
quint16 emptyFill16(const ChannelState &state)
{
    return quint16(TextureProcessor::emptyFill(state.channel) * 257);
}

void invert16(QImage &plane)
{
    for (int y = 0; y < plane.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < plane.width(); ++x)
            row[x] = quint16(65535 - row[x]);
    }
}

} // namespace

bool SlotPlanes::isEmptySlot(const ChannelState &state)
{
    return !state.hasTexture || state.image.isNull();
}

void SlotPlanes::invertRows(const ComponentReader::PlaneRows &rows, int width)
{
    for (int y = rows.first; y < rows.end; ++y)
        invertRow(rows.row(y), width);
}

// Whether the slot's colour component is the gray of a 16-bit gray source, read as it is.
bool SlotPlanes::readsGray16(const ChannelState &state)
{
    const int component = static_cast<int>(state.sourceChannel);
    return state.image.format() == QImage::Format_Grayscale16 && component >= 0 && component < 3
        && state.image.size() != QSize(1, 1);
}

QImage SlotPlanes::plane8(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (isEmptySlot(state)) {
        plane = ComponentReader::flatPlane(size, TextureProcessor::emptyFill(state.channel));
    } else if (const int shift = ComponentReader::wordShift(state.image, int(state.sourceChannel));
               shift >= 0 && state.image.size() != size && PlaneScaler::resamplesByArea(state.image.size(), size)) {
        // Scaled straight from the pixels: no full-size plane made only to be resampled.
        plane = PlaneScaler::scaledComponent(state.image, shift, size);
    } else if (state.image.format() == QImage::Format_Grayscale8 && int(state.sourceChannel) >= 0
               && int(state.sourceChannel) < 3 && state.image.size() != QSize(1, 1)) {
        // A gray source is its own plane for every colour component.
        plane = PlaneScaler::scaled(state.image, size);
    } else {
        plane = ComponentReader::componentPlane(state.image, state.sourceChannel);
        if (plane.size() == QSize(1, 1) && size != plane.size())
            plane = ComponentReader::flatPlane(size, plane.constScanLine(0)[0]);
        else if (plane.size() != size)
            plane = PlaneScaler::scaled(plane, size);
    }
    if (state.inverted)
        invertPlane(plane);
    return plane;
}

void SlotPlanes::invertPlane(QImage &plane)
{
    for (int y = 0; y < plane.height(); ++y)
        invertRow(plane.scanLine(y), plane.width());
}

QImage SlotPlanes::plane16(const ChannelState &state, const QSize &size)
{
    QImage plane;
    if (isEmptySlot(state)) {
        plane = ComponentReader::flatPlane16(size, emptyFill16(state));
    } else if (const int component = ComponentReader::component64(state.image, state.sourceChannel);
               component >= 0 && state.image.size() != size) {
        // Scaled straight from the pixels: no full-size plane made only to be resampled.
        plane = PlaneScaler::scaledComponent16(state.image, component, size);
    } else if (readsGray16(state)) {
        // A 16-bit gray source is its own plane for every colour component.
        plane = PlaneScaler::scaled16(state.image, size);
    } else {
        plane = ComponentReader::componentPlane16(state.image, state.sourceChannel);
        if (plane.size() == QSize(1, 1) && size != plane.size())
            plane = ComponentReader::flatPlane16(size, reinterpret_cast<const quint16 *>(plane.constScanLine(0))[0]);
        else if (!plane.isNull() && plane.size() != size)
            plane = PlaneScaler::scaled16(plane, size);
    }
    if (state.inverted && !plane.isNull())
        invert16(plane);
    return plane;
}
