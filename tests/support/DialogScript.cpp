/*
 * Answers modal dialogs while a test is blocked in them. The chained calls queue steps, and a
 * timer looks for a new dialog and hands it the oldest step, which types, clicks or closes as a
 * user would. Steps must be queued in the order the dialogs open: a dialog that finds the queue
 * empty is rejected and listed in unexpected. The button and Escape steps record the message boxes
 * they answer in messages, and allSeen() joins both lists.
 */
#include "DialogScript.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

namespace {

// The dialogs remember their folder in the settings: tests keep them in a throw-away place.
void useTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
}
// Runs when the application object is constructed, before a test can open a dialog.
Q_COREAPP_STARTUP_FUNCTION(useTestSettings)

SeenMessage recordMessage(QMessageBox *box)
{
    SeenMessage seen;
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.informativeText = box->informativeText();
    seen.styleSheet = box->styleSheet();
    seen.buttonCount = int(box->buttons().size());
    return seen;
}

} // namespace

DialogScript::DialogScript()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &DialogScript::poll);
    m_timer.start();
}

DialogScript &DialogScript::chooseFile(const QString &path, const QString &nameFilter)
{
    m_steps.push_back([path, nameFilter](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog) {
            // A dialog of another kind is closed rather than left to block the test, and the step
            // is spent on it.
            widget->close();
            return;
        }
        if (!nameFilter.isEmpty()) {
            // Picked in the file type box, as a user does: the dialog hears of it.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types->showPopup();
            // The filter must be an entry's whole text: otherwise findText() gives -1 and the
            // index is invalid.
            types->view()->setCurrentIndex(types->model()->index(types->findText(nameFilter), 0));
            QTest::keyClick(types->view(), Qt::Key_Return);
        }
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    return *this;
}

DialogScript &DialogScript::cancelFileDialog()
{
    m_steps.push_back([](QWidget *widget) {
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
    });
    return *this;
}

DialogScript &DialogScript::pressOk()
{
    return pressButton(QMessageBox::Ok);
}

DialogScript &DialogScript::pressYes()
{
    return pressButton(QMessageBox::Yes);
}

DialogScript &DialogScript::pressButton(QMessageBox::StandardButton which)
{
    m_steps.push_back([this, which](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->button(which)) {
            widget->close();
            return;
        }
        // Recorded before the click, which may open another box: the list then keeps the order in
        // which the boxes were answered.
        messages.append(recordMessage(box));
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    });
    return *this;
}

DialogScript &DialogScript::closeWithEscape()
{
    m_steps.push_back([this](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            messages.append(recordMessage(box));
        QTest::keyClick(widget, Qt::Key_Escape);
    });
    return *this;
}

DialogScript &DialogScript::handle(std::function<void(QWidget *)> inspect)
{
    m_steps.push_back(std::move(inspect));
    return *this;
}

// Unexpected dialogs come after the recorded messages, whenever they appeared, and have only their
// title filled in.
QList<SeenMessage> DialogScript::allSeen() const
{
    QList<SeenMessage> seen = messages;
    for (const QString &extra : unexpected) {
        SeenMessage unexpectedDialog;
        unexpectedDialog.title = QStringLiteral("UNEXPECTED ") + extra;
        seen.append(unexpectedDialog);
    }
    return seen;
}

void DialogScript::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    auto *dialog = qobject_cast<QDialog *>(modal);
    // The timer fires every 5 ms while a dialog stays open; m_claimed keeps that dialog from using
    // up a second step.
    if (!dialog || !dialog->isVisible() || m_claimed.contains(dialog))
        return;
    m_claimed.append(dialog);
    if (m_steps.empty()) {
        unexpected.append(dialog->windowTitle() + QLatin1String(": ")
                          + (qobject_cast<QMessageBox *>(dialog) ? qobject_cast<QMessageBox *>(dialog)->text()
                                                                 : dialog->metaObject()->className()));
        dialog->reject();
        return;
    }
    // Run the step from its own timer: a step that opens a nested dialog blocks in
    // it, and the toolkit never re-enters a timer that is still being handled.
    auto step = std::move(m_steps.front());
    // Off the queue before it runs, so that a dialog opened by this step meets the next one.
    m_steps.pop_front();
    // The dialog may be deleted before either timer below fires; the pointer is then null.
    QPointer<QDialog> target(dialog);
    QTimer::singleShot(0, this, [this, step = std::move(step), target] {
        if (!target)
            return;
        step(target);
        // A dialog that refuses the answer (a file that does not exist, say) would block the test.
        QTimer::singleShot(5000, this, [this, target] {
            // The five seconds count from the end of the step. A dialog titled Open is listed as
            // "Open: still open", and rejecting it lets the test go on.
            if (target && target->isVisible()) {
                unexpected.append(target->windowTitle() + QLatin1String(": still open"));
                target->reject();
            }
        });
    });
}
