/*
 * Collects a drop's outcome in lists as files are handled, then joins the lists into text on
 * request. The lists are independent, so a file may be both placed and larger.
 */
#include "app/DropReport.h"

#include "app/ChannelRows.h"

void DropReport::addPlaced(const QString &name, TextureChannel channel)
{
    m_placed.append(tr("%1 to %2").arg(name, ChannelRows::channelName(channel)));
}

void DropReport::addRefused(const QString &name, const QString &reason)
{
    // A refusal goes into both lists: the bare names keep the summary short, while the reasons go
    // to the details.
    m_refusedNames.append(name);
    m_refusals.append(tr("%1: %2").arg(name, reason));
}

void DropReport::addLarger(const QString &name)
{
    m_larger.append(name);
}

QString DropReport::summary(const QStringList &left, const QSize &output) const
{
    // Empty parts are left out: a.png placed in red and b.png left over give "Loaded a.png to red;
    // no channel for b.png", and nothing to report gives an empty string.
    QStringList report;
    if (!m_placed.isEmpty())
        report.append(tr("Loaded %1").arg(m_placed.join(QStringLiteral(", "))));
    if (!left.isEmpty())
        report.append(tr("no channel for %1").arg(left.join(QStringLiteral(", "))));
    if (!m_refusedNames.isEmpty())
        report.append(tr("not loaded: %1").arg(m_refusedNames.join(QStringLiteral(", "))));
    if (!m_larger.isEmpty())
        report.append(tr("%1 larger than the %2 x %3 output: choose a larger Width and Height to keep every pixel")
                          .arg(m_larger.join(QStringLiteral(", ")))
                          .arg(output.width())
                          .arg(output.height()));
    return report.join(QStringLiteral("; "));
}

QString DropReport::refusalText() const
{
    return m_refusals.size() == 1 ? tr("This dropped file could not be loaded:")
                                  : tr("These dropped files could not be loaded:");
}

QString DropReport::refusalDetails() const
{
    return m_refusals.join(QLatin1Char('\n'));
}
