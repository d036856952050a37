#pragma once

#include <QCoreApplication>
#include <QString>

class QLabel;
class QObject;

// The information line under the preview: its lines elided to the room the frame gives them,
// never cut, and the whole text in the label's tool tip.
class InfoLine
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // `label` sits in a frame whose layout gives it its width; the line follows that frame's
    // size. The filter doing so is the window's child, gone before the window's widgets.
    InfoLine(QObject *window, QLabel *label);

    void setText(const QString &text);

private:
    void fit();

    QLabel *m_label;
    QString m_text;
};
