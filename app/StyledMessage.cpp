/*
 * Builds the box on the stack and runs it with exec(), so show() returns only once the user closes
 * it.
 */
#include "app/StyledMessage.h"

#include "app/WindowStyle.h"

void StyledMessage::show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                         const QString &informativeText)
{
    QMessageBox box(parent);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStyleSheet(WindowStyle::messageBox());
    box.exec();
}
