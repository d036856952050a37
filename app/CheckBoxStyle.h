#pragma once

#include <QProxyStyle>

// The window's style with a check box outline that stands out from the panel behind it:
// an unticked box must read as a box, not as a missing control. Only the indicator's
// drawing changes, so every size and position stays the style's own.
class CheckBoxStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit CheckBoxStyle(QObject *parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
