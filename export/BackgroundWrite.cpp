#include "export/BackgroundWrite.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QThread>

#include <system_error>
#include <thread>

namespace {

bool isEscape(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        return static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
    case QEvent::Shortcut:
        return static_cast<const QShortcutEvent *>(event)->key() == QKeySequence(Qt::Key_Escape);
    default:
        return false;
    }
}

// What the user does to the window: held back while a write runs, so that nothing changes
// what is being written or starts another write.
bool isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

Result BackgroundWrite::run(const Write &write, const Shown &shown)
{
    BackgroundWrite watch;
    const Progress progress = [&watch, &shown](int done, int total) { return watch.tell(done, total, shown); };
    // Without an application on this thread there are no events to handle.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread())
        return write(progress);
    application->installEventFilter(&watch);
    const Result result = watch.runOnWorker(write, progress);
    application->removeEventFilter(&watch);
    return result;
}

Result BackgroundWrite::runOnWorker(const Write &write, const Progress &progress)
{
    Result result;
    QEventLoop loop;
    try {
        std::thread worker([&] {
            result = write(progress);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The loop also ends when the application quits: the write is not wanted then.
        m_cancelled = true;
        worker.join();
    } catch (const std::system_error &) {
        // No thread to be had: the write runs here, the window still until it ends.
        result = write(progress);
    }
    return result;
}

// Called on the worker: the percent goes to this thread queued, and only when it changed.
bool BackgroundWrite::tell(int done, int total, const Shown &shown)
{
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    if (shown && m_percent.exchange(percent) != percent)
        QMetaObject::invokeMethod(this, [&shown, percent] { shown(percent); }, Qt::QueuedConnection);
    return !m_cancelled;
}

bool BackgroundWrite::eventFilter(QObject *watched, QEvent *event)
{
    if (isEscape(event))
        m_cancelled = true;
    return isUserInput(event) || QObject::eventFilter(watched, event);
}
