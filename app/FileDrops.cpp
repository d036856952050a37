/*
 * Installs an event filter that accepts drags carrying local files and hands their paths over at
 * the drop.
 */
#include "app/FileDrops.h"

#include "app/EventFilter.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

void FileDrops::accept(QWidget *target, QObject *owner, const Load &load)
{
    target->setAcceptDrops(true);
    target->installEventFilter(new EventFilter([load](QObject *, QEvent *event) { return filter(event, load); }, owner));
}

bool FileDrops::filter(QEvent *event, const Load &load)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
        return false;
    // Drag enter and move events derive from QDropEvent, so the cast holds for the three types let
    // through.
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList files;
    for (const QUrl &url : drop->mimeData()->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (files.isEmpty())
        return false;
    drop->acceptProposedAction();
    // Enter and move must be accepted for a drop to follow, but the files are loaded only at the
    // drop.
    if (event->type() == QEvent::Drop)
        load(files);
    return true;
}
