#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the busy cursor over the whole application for as long as it lives, so that
// decoding and writing large images is never mistaken for a hang.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
