#pragma once

#include <QStringList>

#include <functional>

class QEvent;
class QObject;
class QWidget;

// Local files dropped on a widget, handed to a function; other drops pass by.
class FileDrops
{
public:
    FileDrops() = delete;

    using Load = std::function<void(const QStringList &files)>;

    // `target` takes drops of local files and gives them to `load`; the filter is `owner`'s child.
    static void accept(QWidget *target, QObject *owner, const Load &load);

private:
    static bool filter(QEvent *event, const Load &load);
};
