#include "base/TemporaryFiles.h"

#include "base/Platform.h"

#include <algorithm>
#include <atomic>

namespace {

// Fixed slots in static memory, since a signal handler may neither allocate nor lock: each
// holds the system's spelling of one path while it is live. More files open at once than
// slots (or a longer path) are not removed on a signal, as before.
constexpr int kSlots = 256;
constexpr std::size_t kPathMost = 4096;
enum State { Free, Busy, Live };

struct Slot {
    std::atomic<int> state{Free};
    Platform::NativeChar path[kPathMost];
};

Slot entries[kSlots];

void removeLive()
{
    for (Slot &slot : entries) {
        if (slot.state.load() == Live)
            Platform::removeFromHandler(slot.path);
    }
}

} // namespace

void TemporaryFiles::add(const QString &path)
{
    const Platform::NativePath native = Platform::nativePath(path);
    if (native.size() >= kPathMost)
        return;
    for (Slot &slot : entries) {
        int expected = Free;
        if (slot.state.compare_exchange_strong(expected, Busy)) {
            std::copy(native.c_str(), native.c_str() + native.size() + 1, slot.path);
            slot.state.store(Live);
            return;
        }
    }
}

void TemporaryFiles::forget(const QString &path)
{
    const Platform::NativePath native = Platform::nativePath(path);
    for (Slot &slot : entries) {
        int expected = Live;
        if (!slot.state.compare_exchange_strong(expected, Busy))
            continue;
        const bool same = native == slot.path;
        slot.state.store(same ? Free : Live);
        if (same)
            return;
    }
}

void TemporaryFiles::removeOnTermination()
{
    static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");
    Platform::onTermination(&removeLive);
}
