#pragma once

#include "base/Progress.h"
#include "base/Result.h"

#include <QSize>

class QImage;

// Counts the rows given to a row writer and tells a listener how many are encoded, keeping
// its answer: once it said stop it is not asked again.
class RowProgress
{
public:
    RowProgress(const Progress &progress, const QSize &size) : m_progress(progress), m_size(size) {}

    // The rows taken so far.
    int taken() const { return m_taken; }
    // Tells the rows taken so far, checks that `rows` fit the image below them, and counts them.
    Result take(const QImage &rows);
    // Checks that every row was taken and tells the whole.
    Result end();

private:
    bool tell(int done);

    Progress m_progress;
    QSize m_size;
    int m_taken = 0;
    bool m_stopped = false;
};
