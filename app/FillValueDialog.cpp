/*
 * Keeps a spin box and a slider in step by connecting each to the other, and reads the result from
 * the spin box.
 */
#include "app/FillValueDialog.h"

#include "app/FocusMark.h"
#include "forms/ui_FillValueDialog.h"

FillValueDialog::FillValueDialog(int value, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FillValueDialog)
{
    ui->setupUi(this);
    // The circle ends by itself: setValue() emits valueChanged only when the value differs.
    connect(ui->slider_value, &QSlider::valueChanged, ui->spin_value, &QSpinBox::setValue);
    connect(ui->spin_value, &QSpinBox::valueChanged, ui->slider_value, &QSlider::setValue);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Set after the connections, so the slider takes the starting value too.
    ui->spin_value->setValue(value);
    // Typing a value and Enter fills that value: the spin box takes the keys, not the slider.
    setTabOrder(ui->spin_value, ui->slider_value);
    FocusMark::attachToControls(this);
    ui->spin_value->setFocus();
    ui->spin_value->selectAll();
}

FillValueDialog::~FillValueDialog()
{
    delete ui;
}

int FillValueDialog::value() const
{
    return ui->spin_value->value();
}
