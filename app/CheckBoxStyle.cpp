#include "app/CheckBoxStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace {

// Two thirds of the way from the ground to the text: above 3 : 1 against the ground for the
// light-on-dark panels, and still lighter than the text, so a tick keeps its weight.
QColor outlineColour(const QPalette &palette)
{
    const QColor ground = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const auto mix = [](int from, int to) { return from + (to - from) * 2 / 3; };
    return QColor(mix(ground.red(), text.red()), mix(ground.green(), text.green()), mix(ground.blue(), text.blue()));
}

} // namespace

CheckBoxStyle::CheckBoxStyle(QObject *parent)
{
    setParent(parent);
}

void CheckBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox)
        return;
    painter->save();
    painter->setPen(outlineColour(option->palette));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}
