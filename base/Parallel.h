#pragma once

#include <functional>

// Work shared out over the cores. The calling thread takes part, every helper thread is
// joined before a call returns, and where the system has no thread to give the work is
// done on fewer threads, never lost.
namespace Parallel {

// Runs task(index) once for every index from 0 to count - 1 on up to `threads` threads,
// each taking the next index not yet taken.
void forEachIndex(int count, int threads, const std::function<void(int index)> &task);

// Runs work(first, end) over bands of consecutive rows of an image `width` pixels wide, a
// few bands per core taken as threads come free, so that each may write its own rows freely.
void forEachRowBand(int rows, int width, const std::function<void(int first, int end)> &work);

} // namespace Parallel
