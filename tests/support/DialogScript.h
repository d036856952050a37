#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

// What the user saw in one message box.
struct SeenMessage {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QString styleSheet;
    int buttonCount = 0;
};

// Answers the modal dialogs an action opens, in order, as a user would: types a
// path into the file dialog, presses a message box's button. Dialogs that were
// not expected are recorded and closed so that a test never hangs.
class DialogScript : public QObject
{
public:
    DialogScript();

    DialogScript &chooseFile(const QString &path, const QString &nameFilter = QString());
    DialogScript &cancelFileDialog();
    DialogScript &pressOk();
    DialogScript &pressYes();
    DialogScript &closeWithEscape();
    // Runs `inspect` on the next dialog, which it must close itself.
    DialogScript &handle(std::function<void(QWidget *)> inspect);

    bool finished() const { return m_steps.empty(); }
    // The message boxes answered, then one entry per unexpected dialog.
    QList<SeenMessage> allSeen() const;
    QList<SeenMessage> messages;
    QStringList unexpected;

private:
    DialogScript &pressButton(QMessageBox::StandardButton which);
    void poll();

    std::deque<std::function<void(QWidget *)>> m_steps;
    QList<QPointer<QWidget>> m_claimed;
    QTimer m_timer;
};
