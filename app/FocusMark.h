#pragma once

#include <QWidget>

// A ring over a control while it has the keyboard focus: a light outer line against the dark
// panels and a dark inner one against light buttons, so the ring keeps a contrast of 3 : 1 or
// more whatever the control and the panel around it are painted in. The designed style sheets
// leave the toolkit's own focus marks nearly the colour of what is around them.
class FocusMark : public QWidget
{
    Q_OBJECT

public:
    // Marks `control` whenever it has the focus.
    static void attach(QWidget *control);
    // Every control in `parent` the keyboard can reach.
    static void attachToControls(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusMark(QWidget *control);
};
