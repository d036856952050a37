#pragma once

#include <QString>

class QObject;

// The style sheets the window's code gives its menus, message boxes, status bar and scroll
// area, in the colours of the palette; the designed form carries the rest.
class WindowStyle
{
public:
    WindowStyle() = delete;

    static QString menu();
    static QString messageBox();
    static QString statusBar();
    static QString statusLabel();
    static QString overwriteButton();
    static QString scrollBar();
    static QString toolTip();
    // Every tool tip the application shows while `window` lives, in the tip's colours.
    static void readableToolTips(QObject *window);
};
