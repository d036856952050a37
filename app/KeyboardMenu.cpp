/*
 * Tells whether an event is a keyboard request for a context menu.
 */
#include "app/KeyboardMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

bool KeyboardMenu::isRequest(const QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // The modifiers must be exactly Shift: Ctrl+Shift+F10 is no request.
    return key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
}
