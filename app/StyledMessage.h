#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The window's message box: its icon, title, text and details, in the window's colours, modal.
class StyledMessage
{
public:
    StyledMessage() = delete;

    static void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     const QString &informativeText = QString());
};
