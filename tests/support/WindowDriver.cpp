/*
 * Turns widget names and entry texts into the mouse, key, menu and drop events a user would cause,
 * all on the one MainWindow it refers to. Menus and dialogs block the call that opens them, so
 * their answers are set up beforehand: by timers for the context menus, by a DialogScript for
 * load(). The lookups at the end find widgets by object name, and the other methods read the
 * window's state through them.
 */
#include "WindowDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

QAction *findEntry(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

WindowDriver::WindowDriver(MainWindow &window)
    : m_window(window)
{
}

void WindowDriver::click(const char *buttonName)
{
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
}

void WindowDriver::toggle(const char *checkBoxName)
{
    QCheckBox *box = checkBox(checkBoxName);
    // The click lands half the box's height in from its left edge, on the indicator in a
    // left-to-right layout; the centre of a wide box may lie beyond its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

void WindowDriver::choose(const char *comboName, const QString &text)
{
    QComboBox *box = comboBox(comboName);
    box->showPopup();
    QAbstractItemView *view = box->view();
    // Only the list's current row moves here; the Return key then commits it as a user's choice.
    // `text` must be in the box, since findText() gives -1 otherwise.
    view->setCurrentIndex(view->model()->index(box->findText(text), 0));
    QTest::keyClick(view, Qt::Key_Return);
}

bool WindowDriver::chooseFromContextMenu(const char *widgetName, const QString &text)
{
    QWidget *target = m_window.findChild<QWidget *>(QLatin1String(widgetName));
    bool chosen = false;
    // The menu runs its own event loop: it is answered from a timer once it shows.
    QTimer::singleShot(0, target, [text, &chosen] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
                return;
            }
        }
        // Without this the menu's event loop would keep running and sendEvent() below would not
        // return.
        menu->close();
    });
    const QPoint centre = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, target->mapToGlobal(centre));
    QApplication::sendEvent(target, &event);
    return chosen;
}

bool WindowDriver::chooseFromSubmenu(const char *widgetName, const QString &submenu, const QString &text,
                                     QList<MenuEntry> *seen)
{
    QWidget *target = m_window.findChild<QWidget *>(QLatin1String(widgetName));
    QPointer<QMenu> opened;
    bool answered = false;
    bool chosen = false;
    // The menus run their own event loops: they are answered from a timer as they show.
    QTimer timer;
    // The timer repeats because the submenu appears some time after its entry is clicked. Ticks
    // first find the context menu and open the submenu, then wait until the active popup is
    // `opened`, and then answer once.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || answered)
            return;
        if (!opened) {
            QAction *entry = findEntry(menu, submenu);
            if (!entry || !entry->menu()) {
                answered = true;
                menu->close();
                return;
            }
            opened = entry->menu();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            return;
        }
        if (menu != opened)
            return; // the submenu is not shown yet
        // Set before any click, since a chosen action may run an event loop of its own in which
        // the timer still ticks.
        answered = true;
        if (seen) {
            for (const QAction *action : menu->actions())
                seen->append({action->text(), action->isEnabled(), action->isChecked(), action->toolTip()});
        }
        if (QAction *entry = findEntry(menu, text); entry && entry->isEnabled()) {
            chosen = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            return;
        }
        // Closing the submenu can leave its parent as the active popup, so this goes on until none
        // is left and the blocked click can return.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    timer.start();
    // The click goes to the native window, so Qt itself finds the widget under the point and makes
    // the context menu event. The result is false also when the submenu opened but the entry was
    // missing or disabled; `seen` is filled even then.
    QTest::mouseClick(m_window.windowHandle(), Qt::RightButton, {}, target->mapTo(&m_window, target->rect().center()));
    return chosen;
}

bool WindowDriver::drop(const char *widgetName, const QStringList &files)
{
    QWidget *target = m_window.findChild<QWidget *>(QLatin1String(widgetName));
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime.setUrls(urls);
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // This is the widget's answer to the drag entering; the drop is sent whatever it was.
    return enter.isAccepted();
}

QList<SeenMessage> WindowDriver::load(const char *buttonName, const QString &path, int expectedMessages)
{
    // The answers must be queued before the click, in the order the dialogs come: the file dialog,
    // then one OK per expected message. An empty path cancels the file dialog.
    DialogScript dialogs;
    if (path.isEmpty())
        dialogs.cancelFileDialog();
    else
        dialogs.chooseFile(path);
    for (int i = 0; i < expectedMessages; ++i)
        dialogs.pressOk();
    click(buttonName);
    if (!dialogs.finished() || !dialogs.unexpected.isEmpty())
        qWarning() << "dialogs left:" << !dialogs.finished() << "unexpected:" << dialogs.unexpected;
    return dialogs.allSeen();
}

// Null when no widget of this type has the name, so the names given to the methods above must
// exist.
QLabel *WindowDriver::label(const char *name) const
{
    return m_window.findChild<QLabel *>(name);
}

QCheckBox *WindowDriver::checkBox(const char *name) const
{
    return m_window.findChild<QCheckBox *>(name);
}

QComboBox *WindowDriver::comboBox(const char *name) const
{
    return m_window.findChild<QComboBox *>(name);
}

QPushButton *WindowDriver::button(const char *name) const
{
    return m_window.findChild<QPushButton *>(name);
}

QString WindowDriver::infoLine(int line) const
{
    // The label elides what its width does not hold; its tool tip is the whole text.
    return label("lbl_texInfo")->toolTip().split('\n').value(line);
}

QColor WindowDriver::previewCentre() const
{
    // Measured in the pixmap's own pixels, not the label's: a 64 by 64 pixmap is read at 32, 32.
    const QImage shown = label("img_MainPreview")->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

QImage WindowDriver::thumbnail(const char *labelName) const
{
    return label(labelName)->pixmap().toImage();
}
