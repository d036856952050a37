#include "imageio/RowProgress.h"

#include <QImage>

Result RowProgress::take(const QImage &rows)
{
    if (rows.width() != m_size.width() || rows.height() > m_size.height() - m_taken)
        return Result::failure(QStringLiteral("a band of %1 x %2 rows does not fit the image below row %3")
                                   .arg(rows.width())
                                   .arg(rows.height())
                                   .arg(m_taken));
    if (!tell(m_taken))
        return Result::cancelled();
    m_taken += rows.height();
    return Result();
}

Result RowProgress::end()
{
    if (m_taken != m_size.height())
        return Result::failure(QStringLiteral("%1 of %2 rows were given").arg(m_taken).arg(m_size.height()));
    return tell(m_size.height()) ? Result() : Result::cancelled();
}

bool RowProgress::tell(int done)
{
    if (!m_stopped && m_progress && !m_progress(done, m_size.height()))
        m_stopped = true;
    return !m_stopped;
}
