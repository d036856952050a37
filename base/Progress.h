#pragma once

#include <functional>

// How far a long operation got, told to whoever waits for it: `done` of `total` steps, with
// `done` rising. The answer says whether to go on; false cancels the operation, which then
// ends as soon as it can with Result::cancelled(). An operation that works on several threads
// calls it from any of them, one call at a time. Empty: nobody listens, and nothing cancels.
using Progress = std::function<bool(int done, int total)>;
