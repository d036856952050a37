#pragma once

#include <functional>

// Shares the rows of an image out over the cores: `work(first, end)` runs once per band of
// consecutive rows, on the calling thread and helper threads, all joined before it returns.
// Bands never overlap, so each may write its own rows freely.
namespace ParallelRows {

void forEach(int rows, const std::function<void(int first, int end)> &work);

} // namespace ParallelRows
