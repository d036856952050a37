#pragma once

#include <QImage>
#include <QString>

struct Preset;

// What the chosen layout puts in each slot, as the window shows it: on an empty slot's
// thumbnail and tool tip, and in the status bar. `preset` null is the layout by file name.
namespace LayoutHints {

// "occlusion", "roughness (or smoothness, inverted)", "unused": what channel `channel` holds.
QString role(const Preset *preset, int channel);
// The one word an empty thumbnail shows: the role, or "unused".
QString thumbnailWord(const Preset *preset, int channel);
// A slot's tool tip: the layout, what goes in the slot, and what it holds when no map does.
QString slotHint(const Preset *preset, int channel);
// "Layout: gltf-orm", "Layout: by file name".
QString statusText(const Preset *preset);
// The layout's channels, one a line, for the status label's tool tip.
QString channelList(const Preset *preset);
// `plane`, the empty slot's thumbnail, with `word` written across it in a colour that stands
// out from the plane.
QImage emptyThumbnail(const QImage &plane, const QString &word);

} // namespace LayoutHints
