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

// The band's rows of the slot's component plane at its source's size, read by `readRows`
// (ComponentReader::componentRows or componentRows16) from the window.
template <typename ReadRows>
QImage componentBand(const SlotWindow &window, int y0, int y1, ReadRows readRows)
{
    const ChannelState &state = *window.state;
    return readRows(state.image, state.sourceChannel, y0 - window.top, y1 - window.top);
}

// The band's rows [y0, y1) scaled by `scaleRows` (PlaneScaler::scaledRows or scaledRows16) from
// the slot's component plane, read by `readRows` over only the source rows those rows need.
template <typename ReadRows, typename ScaleRows>
QImage scaledComponentBand(const SlotWindow &window, const QSize &size, int y0, int y1, ReadRows readRows,
                           ScaleRows scaleRows)
{
    const auto [first, last] = PlaneScaler::sourceRows(window.sourceSize.height(), size.height(), y0, y1);
    return scaleRows(componentBand(window, first, last, readRows), {window.sourceSize, first, size, y0, y1});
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

SlotWindow SlotPlanes::wholeWindow(const ChannelState &state)
{
    return {&state, state.image.size(), 0};
}

bool SlotPlanes::isOnePixel(const QSize &source)
{
    return source == QSize(1, 1);
}

bool SlotPlanes::streams8(const QSize &source, const QSize &size)
{
    return source == size || PlaneScaler::resamplesByArea(source, size);
}

QImage SlotPlanes::plane8(const ChannelState &state, const QSize &size)
{
    return planeRows8(wholeWindow(state), size, 0, size.height());
}

QImage SlotPlanes::planeRows8(const SlotWindow &window, const QSize &size, int y0, int y1)
{
    const ChannelState &state = *window.state;
    const QImage &image = state.image;
    const QSize rows(size.width(), y1 - y0);
    const PlaneScaler::Band band = {window.sourceSize, window.top, size, y0, y1};
    const bool grayPlane = image.format() == QImage::Format_Grayscale8 && int(state.sourceChannel) >= 0
        && int(state.sourceChannel) < 3;
    QImage plane;
    if (isEmptySlot(state)) {
        plane = ComponentReader::flatPlane(rows, TextureProcessor::emptyFill(state.channel));
    } else if (isOnePixel(window.sourceSize)) {
        const QImage pixel = ComponentReader::componentPlane(image, state.sourceChannel);
        if (!pixel.isNull())
            plane = ComponentReader::flatPlane(rows, pixel.constScanLine(0)[0]);
    } else if (window.sourceSize == size) {
        // A gray source is its own plane for every colour component.
        plane = grayPlane && image.size() == rows && window.top == y0
            ? image
            : componentBand(window, y0, y1, ComponentReader::componentRows);
    } else if (!PlaneScaler::resamplesByArea(window.sourceSize, size)) {
        // The toolkit's own scaling, of the whole plane.
        Q_ASSERT(window.top == 0 && image.size() == window.sourceSize);
        const QImage whole = grayPlane ? image : ComponentReader::componentPlane(image, state.sourceChannel);
        plane = PlaneScaler::scaled(whole, size);
        if (rows != size && !plane.isNull())
            plane = plane.copy(0, y0, rows.width(), rows.height());
    } else if (const int shift = ComponentReader::wordShift(image, int(state.sourceChannel)); shift >= 0) {
        // Scaled straight from the pixels: no plane made only to be resampled.
        plane = PlaneScaler::scaledComponentRows(image, shift, band);
    } else if (grayPlane) {
        plane = PlaneScaler::scaledRows(image, band);
    } else {
        plane = scaledComponentBand(window, size, y0, y1, ComponentReader::componentRows, PlaneScaler::scaledRows);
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
    return planeRows16(wholeWindow(state), size, 0, size.height());
}

QImage SlotPlanes::planeRows16(const SlotWindow &window, const QSize &size, int y0, int y1)
{
    const ChannelState &state = *window.state;
    const QImage &image = state.image;
    const QSize rows(size.width(), y1 - y0);
    const PlaneScaler::Band band = {window.sourceSize, window.top, size, y0, y1};
    QImage plane;
    if (isEmptySlot(state)) {
        plane = ComponentReader::flatPlane16(rows, emptyFill16(state));
    } else if (isOnePixel(window.sourceSize)) {
        const QImage pixel = ComponentReader::componentPlane16(image, state.sourceChannel);
        if (!pixel.isNull())
            plane = ComponentReader::flatPlane16(rows, reinterpret_cast<const quint16 *>(pixel.constScanLine(0))[0]);
    } else if (window.sourceSize == size) {
        // A 16-bit gray source is its own plane for every colour component.
        plane = readsGray16(state) && image.size() == rows && window.top == y0
            ? image
            : componentBand(window, y0, y1, ComponentReader::componentRows16);
    } else if (const int component = ComponentReader::component64(image, state.sourceChannel); component >= 0) {
        // Scaled straight from the pixels: no plane made only to be resampled.
        plane = PlaneScaler::scaledComponentRows16(image, component, band);
    } else if (readsGray16(state)) {
        plane = PlaneScaler::scaledRows16(image, band);
    } else {
        plane =
            scaledComponentBand(window, size, y0, y1, ComponentReader::componentRows16, PlaneScaler::scaledRows16);
    }
    if (state.inverted && !plane.isNull())
        invert16(plane);
    return plane;
}
