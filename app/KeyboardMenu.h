#pragma once

class QEvent;

// How the keyboard asks for a context menu: the menu key (which the window system reports as
// a keyboard context menu) or Shift+F10.
class KeyboardMenu
{
public:
    KeyboardMenu() = delete;

    static bool isRequest(const QEvent *event);
};
