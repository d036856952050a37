#pragma once

#include "MainWindowInspector.h"
#include "WindowDriver.h"

#include <QObject>

// The window each test of a window theme drives: opened, shown and exposed with its driver and
// inspector, and closed again after the test.
class WindowFixture : public QObject
{
    Q_OBJECT

protected:
    void openWindow();
    // The window also active, for what the keyboard reaches.
    void activateWindow();
    void closeWindow();

    MainWindow *m_window = nullptr;
    WindowDriver *m_driver = nullptr;
    MainWindowInspector *m_inspect = nullptr;
};
