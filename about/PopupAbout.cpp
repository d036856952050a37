/*
 * Builds the dialog's widgets from its generated form, links one button to Qt's About box and
 * frees the form.
 */
#include "about/PopupAbout.h"

#include "forms/ui_PopupAbout.h"

#include <QApplication>

PopupAbout::PopupAbout(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Popup_About_Main)
{
    setWindowTitle(QCoreApplication::translate("Popup_About_Main", "About"));
    ui->setupUi(this);
    connect(ui->btn_aboutQt, &QPushButton::clicked, this, [] { QApplication::aboutQt(); });
}

PopupAbout::~PopupAbout()
{
    delete ui;
}
