#pragma once

#include "core/ChannelState.h"
#include "core/ComponentReader.h"

#include <QImage>
#include <QSize>

// One slot's content for a band of a texture's rows: `state` as the whole pack has it, but for
// its image, which holds the source's rows [top, top + image.height()) of its `sourceSize`.
// A constant, an empty slot or any other slot without a file keeps its image whole.
struct SlotWindow {
    const ChannelState *state = nullptr;
    QSize sourceSize;
    int top = 0;
};

// A slot's plane at the output size: its source's chosen component, scaled and inverted as the
// slot says, or the empty fill of an empty slot.
class SlotPlanes
{
public:
    SlotPlanes() = delete;

    static bool isEmptySlot(const ChannelState &state);
    // Whether the slot's colour component is the gray of a 16-bit gray source, read as it is.
    static bool readsGray16(const ChannelState &state);
    // The window of all of the slot's image.
    static SlotWindow wholeWindow(const ChannelState &state);
    // Whether a source of `source` size is one pixel: a constant, the same value at any size.
    static bool isOnePixel(const QSize &source);
    // Whether planeRows8() can make rows of a `source` plane at `size` from a window of its
    // rows: at the same size, and where the scaling is ours (the toolkit's needs all of it).
    static bool streams8(const QSize &source, const QSize &size);

    // The slot's 8-bit plane at exactly `size` (Format_Grayscale8).
    static QImage plane8(const ChannelState &state, const QSize &size);
    // Rows [y0, y1) of plane8() from the window, as an image y1 - y0 rows high. A window whose
    // source streams8() refuses must be all of its image.
    static QImage planeRows8(const SlotWindow &window, const QSize &size, int y0, int y1);
    // The slot's 16-bit plane at exactly `size` (Format_Grayscale16).
    static QImage plane16(const ChannelState &state, const QSize &size);
    // Rows [y0, y1) of plane16() from the window, as an image y1 - y0 rows high.
    static QImage planeRows16(const SlotWindow &window, const QSize &size, int y0, int y1);

    // Inverts an 8-bit plane in place: v becomes 255 - v.
    static void invertPlane(QImage &plane);
    // The same for rows being written, `width` bytes each.
    static void invertRows(const ComponentReader::PlaneRows &rows, int width);
};
