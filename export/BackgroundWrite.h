#pragma once

#include "base/Progress.h"
#include "base/Result.h"

#include <QObject>

#include <atomic>
#include <functional>

// Runs a long write on a worker thread while this thread goes on handling events, so that
// the window keeps drawing and can show how far the write got. Until the write ends the
// user's keys and clicks are held back, but for Esc, which cancels it; an application that
// quits meanwhile cancels it too, and waits for it to end.
class BackgroundWrite : public QObject
{
public:
    // The write, telling `progress` how far it got and stopping when it says so.
    using Write = std::function<Result(const Progress &progress)>;
    // Hears, on this thread, the percent done each time it changes.
    using Shown = std::function<void(int percent)>;

    static Result run(const Write &write, const Shown &shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BackgroundWrite() = default;

    bool tell(int done, int total, const Shown &shown);
    Result runOnWorker(const Write &write, const Progress &progress);

    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_percent{-1};
};
