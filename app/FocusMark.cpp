#include "app/FocusMark.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QPainter>

namespace {

// A light line between two dark ones: lavender, 4.9 : 1 against the options panel and 7.6 : 1
// against the window's ground; black, 3 : 1 or more against any grey from rgb(89, 89, 89) up,
// so one of the lines stands out whatever is on either side.
const QColor kLight(190, 160, 255);
const QColor kDark(0, 0, 0);
constexpr int kLightWidth = 2;

} // namespace

FocusMark::FocusMark(QWidget *control)
    : QWidget(control)
{
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The control's style sheet would otherwise paint its background over the control.
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    control->installEventFilter(this);
    setGeometry(control->rect());
    setVisible(control->hasFocus());
}

void FocusMark::attach(QWidget *control)
{
    new FocusMark(control);
}

void FocusMark::attachToControls(QWidget *parent)
{
    for (QWidget *child : parent->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(child) || qobject_cast<QComboBox *>(child)
                             || qobject_cast<QAbstractSpinBox *>(child) || qobject_cast<QAbstractSlider *>(child);
        if (control && (child->focusPolicy() & Qt::TabFocus))
            attach(child);
    }
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(control->rect());
        break;
    case QEvent::FocusIn:
        setGeometry(control->rect());
        raise();
        show();
        break;
    case QEvent::FocusOut:
        hide();
        break;
    default:
        break;
    }
    return false;
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect outer = rect();
    const QRect light = outer.adjusted(1, 1, -1, -1);
    const QRect inner = light.adjusted(kLightWidth, kLightWidth, -kLightWidth, -kLightWidth);
    const QRect core = inner.adjusted(1, 1, -1, -1);
    const auto fillRing = [&painter](const QRect &from, const QRect &to, const QColor &colour) {
        painter.setClipRegion(QRegion(from).subtracted(QRegion(to)));
        painter.fillRect(from, colour);
    };
    fillRing(outer, light, kDark);
    fillRing(light, inner, kLight);
    fillRing(inner, core, kDark);
}
