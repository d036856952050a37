/*
 * Keeps the count of rows a writer has taken and turns a listener's answer into a result. take()
 * runs for each band, from the top down, and end() after the last, when the count must equal the
 * image's height.
 */
#include "imageio/RowProgress.h"

#include <QImage>

Result RowProgress::fitsBelow(const RowLayout &layout, int taken, const QImage &rows)
{
    if (rows.width() != layout.size.width() || rows.height() > layout.size.height() - taken
        || rows.format() != layout.format)
        return Result::failure(QStringLiteral("a band of %1 x %2 rows does not fit the image below row %3")
                                   .arg(rows.width())
                                   .arg(rows.height())
                                   .arg(taken));
    return Result();
}

Result RowProgress::take(const QImage &rows)
{
    // The check comes first, so a band that doesn't fit is neither told nor counted.
    if (const Result fits = fitsBelow(m_layout, m_taken, rows); !fits)
        return fits;
    // Told before counting: a 10-row image in bands of 4 tells 0, 4 and 8, and end() tells 10.
    if (!tell(m_taken))
        return Result::cancelled();
    m_taken += rows.height();
    return Result();
}

Result RowProgress::end()
{
    if (m_taken != m_layout.size.height())
        return Result::failure(QStringLiteral("%1 of %2 rows were given").arg(m_taken).arg(m_layout.size.height()));
    return tell(m_layout.size.height()) ? Result() : Result::cancelled();
}

bool RowProgress::tell(int done)
{
    if (!m_stopped && m_progress && !m_progress(done, m_layout.size.height()))
        m_stopped = true;
    return !m_stopped;
}
