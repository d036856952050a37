/*
 * Builds the progress text from counts and elapsed time, leaving out the current set, the rate or
 * the time left when there is none to give.
 */
#include "cli/ProgressLine.h"

#include <QStringList>

#include <cmath>

namespace {

// Rounds up first, so 59.2 s becomes 60 and reads "1 min 0 s".
QString duration(double seconds)
{
    const qint64 whole = qint64(std::ceil(seconds));
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600)
        return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole % 3600 / 60);
}

} // namespace

QString ProgressLine::text(int done, int total, const QString &current, qint64 elapsedMs)
{
    QStringList parts{QStringLiteral("%1 of %2 sets done").arg(done).arg(total)};
    if (!current.isEmpty())
        parts.append(QStringLiteral("now '%1'").arg(current));
    // Zero elapsed time or a zero rate would be a divisor below. Three sets in 2000 ms make 1.5
    // sets/s, and the seven left of ten take 4.67 s, shown as 5 s.
    if (done > 0 && elapsedMs > 0) {
        const double perSecond = done * 1000.0 / double(elapsedMs);
        parts.append(QStringLiteral("%1 sets/s").arg(perSecond, 0, 'f', perSecond < 10 ? 1 : 0));
        if (done < total)
            parts.append(duration((total - done) / perSecond) + QStringLiteral(" left"));
    }
    return parts.join(QStringLiteral(", "));
}

QString ProgressLine::redrawn(const QString &text)
{
    return QLatin1Char('\r') + text + QStringLiteral("\x1b[K");
}
