#pragma once

#include <QDialog>

namespace Ui {
class FillValueDialog;
}

// Asks for the one value, 0 to 255, a channel slot is to hold everywhere: a spin box for
// the exact number and a slider beside it, kept in step.
class FillValueDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FillValueDialog(int value, QWidget *parent = nullptr);
    ~FillValueDialog() override;

    int value() const;

private:
    Ui::FillValueDialog *ui;
};
