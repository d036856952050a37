#include "app/WindowStyle.h"

#include "app/EventFilter.h"
#include "base/Palette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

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

QString WindowStyle::toolTip()
{
    return Palette::styleSheet("color: @text; background-color: @panel;");
}

// A tip is a child of the widget it explains and takes the nearest style sheet among that
// widget's ancestors: the form's sheets set a background for everything, which left the
// toolkit's black text on the window's near-black ground (or on a white thumbnail). The
// designed sheets stay as they are; each tip takes its own colours as it shows.
void WindowStyle::readableToolTips(QObject *window)
{
    QCoreApplication::instance()->installEventFilter(new EventFilter(
        [](QObject *watched, QEvent *event) {
            if (event->type() == QEvent::Show && watched->inherits("QTipLabel")) {
                auto *tip = static_cast<QWidget *>(watched);
                if (tip->styleSheet() != toolTip())
                    tip->setStyleSheet(toolTip());
            }
            return false;
        },
        window));
}
