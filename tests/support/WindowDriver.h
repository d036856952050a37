#pragma once

#include "DialogScript.h"
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// An entry of a menu as the user saw it.
struct MenuEntry {
    QString text;
    bool enabled = false;
    bool checked = false;
    QString toolTip;
};

// Drives the main window by its widgets' object names, as a user would.
class WindowDriver
{
public:
    explicit WindowDriver(MainWindow &window);

    void click(const char *buttonName);
    void toggle(const char *checkBoxName);
    // Picks the entry with `text` from the combo box's popup list, even if it is already current.
    void choose(const char *comboName, const QString &text);
    // Right-clicks the widget and clicks the entry with `text` in the context menu it opens;
    // false if no menu opened or it had no such entry.
    bool chooseFromContextMenu(const char *widgetName, const QString &text);
    // Right-clicks the widget's centre through the window, as the mouse does, opens the submenu
    // `submenu` of the menu that pops up and clicks its entry `text` (closes the menus if it is
    // missing or disabled). `seen` gets the submenu's entries; false if no such submenu opened.
    bool chooseFromSubmenu(const char *widgetName, const QString &submenu, const QString &text,
                           QList<MenuEntry> *seen = nullptr);
    // Drags the files over the widget and drops them, as a file manager does; whether the
    // widget took the drag.
    bool drop(const char *widgetName, const QStringList &files);
    // Clicks a load button and answers the open dialog with `path`; returns the message boxes seen.
    QList<SeenMessage> load(const char *buttonName, const QString &path, int expectedMessages = 0);

    QLabel *label(const char *name) const;
    QCheckBox *checkBox(const char *name) const;
    QComboBox *comboBox(const char *name) const;
    QPushButton *button(const char *name) const;

    QString infoLine(int line) const;
    QColor previewCentre() const;
    QImage thumbnail(const char *labelName) const;

private:
    MainWindow &m_window;
};
