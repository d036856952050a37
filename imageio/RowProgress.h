#pragma once

#include "base/Progress.h"
#include "base/Result.h"
#include "imageio/RowWriter.h"

// Counts the rows given to a row writer and tells a listener how many are encoded, keeping
// its answer: once it said stop it is not asked again.
class RowProgress
{
public:
    RowProgress(const Progress &progress, const RowLayout &layout) : m_progress(progress), m_layout(layout) {}

    // The rows taken so far.
    int taken() const { return m_taken; }
    // Tells the rows taken so far, checks that `rows` fit the image below them in its
    // format, and counts them.
    Result take(const QImage &rows);
    // Checks that every row was taken and tells the whole.
    Result end();

    // Whether `rows`, of the layout's width and format, fit below its first `taken` rows.
    static Result fitsBelow(const RowLayout &layout, int taken, const QImage &rows);

private:
    bool tell(int done);

    Progress m_progress;
    RowLayout m_layout;
    int m_taken = 0;
    bool m_stopped = false;
};
