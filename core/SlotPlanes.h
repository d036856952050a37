#pragma once

#include "core/ChannelState.h"
#include "core/ComponentReader.h"

#include <QImage>
#include <QSize>

// A slot's plane at the output size: its source's chosen component, scaled and inverted as the
// slot says, or the empty fill of an empty slot.
class SlotPlanes
{
public:
    SlotPlanes() = delete;

    static bool isEmptySlot(const ChannelState &state);
    // Whether the slot's colour component is the gray of a 16-bit gray source, read as it is.
    static bool readsGray16(const ChannelState &state);

    // The slot's 8-bit plane at exactly `size` (Format_Grayscale8).
    static QImage plane8(const ChannelState &state, const QSize &size);
    // The slot's 16-bit plane at exactly `size` (Format_Grayscale16).
    static QImage plane16(const ChannelState &state, const QSize &size);

    // Inverts an 8-bit plane in place: v becomes 255 - v.
    static void invertPlane(QImage &plane);
    // The same for rows being written, `width` bytes each.
    static void invertRows(const ComponentReader::PlaneRows &rows, int width);
};
