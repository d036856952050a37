#pragma once

#include <QDialog>

namespace Ui {
class Popup_About_Main;
}

// The modal About box: banner, version, credits, the toolkit's licence notice and
// a button to the toolkit's own About box. Built afresh for every showing.
class PopupAbout : public QDialog
{
    Q_OBJECT

public:
    explicit PopupAbout(QWidget *parent = nullptr);
    ~PopupAbout() override;

private:
    Ui::Popup_About_Main *ui;
};
