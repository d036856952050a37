#pragma once

#include "core/ChannelState.h"
#include "gputex/GpuTextureOptions.h"

#include <QSize>
#include <QString>
#include <QUndoCommand>

#include <array>
#include <functional>

// What an edit in the window changes and an undo gives back: the four channels' contents, the
// output size, alpha, the export depth, the layout and the GPU texture choices, with the last
// loaded source the information line names. A value: images are shared implicitly, so a copy
// costs no pixels. The channels' view flags (isolated, shown in the preview) are the views' own
// and not part of it.
struct WindowDocument {
    std::array<ChannelState, 4> channels = {ChannelState(TextureChannel::Red), ChannelState(TextureChannel::Green),
                                         ChannelState(TextureChannel::Blue), ChannelState(TextureChannel::Alpha)};
    QSize size;
    bool useAlpha = false;
    bool sixteenBits = false;
    QString layout;
    GpuTextureOptions gpu;
    QImage source;
    QString sourcePath;

    // Equal contents; images compare by identity, as a copy shares its pixels.
    bool operator==(const WindowDocument &other) const;
    bool operator!=(const WindowDocument &other) const { return !(*this == other); }
};

// One edit on the undo stack: the document before and after it, and how the window takes a
// document in. Pushed once the edit is made, so its first redo does nothing.
class DocumentEdit : public QUndoCommand
{
public:
    using Apply = std::function<void(const WindowDocument &)>;

    DocumentEdit(const QString &text, WindowDocument before, WindowDocument after, Apply apply);

    void undo() override;
    void redo() override;

private:
    WindowDocument m_before;
    WindowDocument m_after;
    Apply m_apply;
    bool m_made = true; // the edit itself did what the first redo would
};
