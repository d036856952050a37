#pragma once

#include "core/ChannelState.h"

#include <QStringList>

#include <array>

struct Preset;

// The maps loaded from files, laid out again when another layout is chosen, so that what the
// slots show is what exports.
namespace LayoutRelay {

using Slots = std::array<const ChannelState *, 4>;

// The files the slots hold, in channel order, once each; none if a slot holds a packed
// texture's channel, which no layout places.
QStringList loadedFiles(const Slots &held);
// The slots hold exactly what dropping `files` with layout `preset` gives (`preset` null: by
// file name): no slot was inverted, swapped, filled or loaded by hand since.
bool asDropped(const Slots &held, const QStringList &files, const Preset *preset);

} // namespace LayoutRelay
