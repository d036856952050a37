#include "app/InfoLine.h"

#include "app/EventFilter.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>

#include <algorithm>

InfoLine::InfoLine(QObject *window, QLabel *label)
    : m_label(label)
{
    // The label keeps no minimum of its own: the frame's width decides, and the text follows it.
    m_label->setMinimumWidth(1);
    QWidget *frame = m_label->parentWidget();
    frame->installEventFilter(new EventFilter(
        [this](QObject *, QEvent *event) {
            if (event->type() == QEvent::Resize)
                fit();
            return false;
        },
        window));
}

void InfoLine::setText(const QString &text)
{
    m_text = text;
    m_label->setToolTip(text);
    fit();
}

// Each line at most as wide as the frame's layout leaves the label; before the first layout
// the whole text.
void InfoLine::fit()
{
    const QLayout *layout = m_label->parentWidget()->layout();
    const int room = (layout ? layout->contentsRect().width() : m_label->width()) - 2 * m_label->margin()
                     - std::max(0, m_label->indent());
    QStringList lines = m_text.split(QLatin1Char('\n'));
    if (room > 0) {
        for (QString &line : lines)
            line = m_label->fontMetrics().elidedText(line, Qt::ElideRight, room);
    }
    const QString shown = lines.join(QLatin1Char('\n'));
    if (m_label->text() != shown)
        m_label->setText(shown);
}
