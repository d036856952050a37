/*
 * Follows the bar's messageChanged signal; the empty message sent on a timeout or clear leaves the
 * tip alone.
 */
#include "app/StatusMessages.h"

#include <QStatusBar>

StatusMessages::StatusMessages(QStatusBar *bar)
    : QObject(bar)
    , m_bar(bar)
{
    connect(bar, &QStatusBar::messageChanged, this, &StatusMessages::keep);
}

void StatusMessages::keep(const QString &message)
{
    if (message.isEmpty())
        return;
    m_latest = message;
    m_bar->setToolTip(tr("Last message: %1").arg(message));
}
