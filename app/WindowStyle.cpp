#include "app/WindowStyle.h"

#include "base/Palette.h"

QString WindowStyle::menu()
{
    return Palette::styleSheet("QMenu { background-color: @panel; color: @text; border: 1px solid @border; }"
                               "QMenu::item { padding: 4px 20px; }"
                               "QMenu::item:selected { background-color: @hover; }");
}

QString WindowStyle::messageBox()
{
    return Palette::styleSheet("QMessageBox { background-color: @ground; }"
                               "QLabel { color: @text; }"
                               "QPushButton {  color: @text;  background-color: @button;  "
                               "border: 1px solid @border;  padding: 5px 12px;}"
                               "QPushButton:hover { background-color: @hover; }");
}

QString WindowStyle::statusBar()
{
    return Palette::styleSheet("QStatusBar { color: @text; background-color: @ground; }");
}

QString WindowStyle::statusLabel()
{
    return Palette::styleSheet("QLabel { color: @text; padding: 0px 6px; }");
}

QString WindowStyle::overwriteButton()
{
    return Palette::styleSheet(
        "QPushButton { background-color: @buttonBright; color: @textDark; }"
        "QPushButton:disabled { background-color: @buttonDisabled; color: @textOnDisabledButton; }");
}

QString WindowStyle::scrollBar()
{
    return Palette::styleSheet(
        "QScrollBar { background-color: @panel; }"
        "QScrollBar::handle { background-color: @handle; border-radius: 3px; min-width: 30px; min-height: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}
