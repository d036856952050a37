#pragma once

#include <QString>

// The progress of a batch on a terminal, one line redrawn in place: the sets done, the set
// in progress, the rate and the time left.
namespace ProgressLine {

// "3 of 10 sets done, now 'rock', 1.5 sets/s, 5 s left"; `current` empty once none is left.
QString text(int done, int total, const QString &current, qint64 elapsedMs);
// The line as a terminal redraws it over the one before: back to the line's start, the text,
// and the rest of the old line cleared.
QString redrawn(const QString &text);

} // namespace ProgressLine
