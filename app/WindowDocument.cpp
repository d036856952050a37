/*
 * Compares window states and replays them for undo and redo, handing a whole stored document to
 * the callback each time.
 */
#include "app/WindowDocument.h"

#include <utility>

namespace {

bool sameContent(const ChannelState &a, const ChannelState &b)
{
    // Two null images share key 0 and match; the same file decoded twice gives different keys and
    // does not.
    return a.image.cacheKey() == b.image.cacheKey() && a.filePath == b.filePath && a.hasTexture == b.hasTexture
        && a.inverted == b.inverted && a.sourceChannel == b.sourceChannel && a.fromPackedTexture == b.fromPackedTexture;
}

} // namespace

bool WindowDocument::operator==(const WindowDocument &other) const
{
    for (size_t index = 0; index < channels.size(); ++index) {
        if (!sameContent(channels[index], other.channels[index]))
            return false;
    }
    return size == other.size && useAlpha == other.useAlpha && sixteenBits == other.sixteenBits
        && layout == other.layout && gpu == other.gpu && source.cacheKey() == other.source.cacheKey()
        && sourcePath == other.sourcePath;
}

DocumentEdit::DocumentEdit(const QString &text, WindowDocument before, WindowDocument after, Apply apply)
    : QUndoCommand(text)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_apply(std::move(apply))
{
}

void DocumentEdit::undo()
{
    m_apply(m_before);
}

void DocumentEdit::redo()
{
    // QUndoStack::push() calls redo() at once: that call finds true, clears it and returns, and
    // later ones apply `m_after`.
    if (std::exchange(m_made, false))
        return;
    m_apply(m_after);
}
