/*
 * Opens and closes the window with its two helpers; a failed QVERIFY leaves openWindow() early
 * with both helpers null, which closeWindow() accepts.
 */
#include "WindowFixture.h"

#include <QApplication>
#include <QTest>

void WindowFixture::openWindow()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_driver = new WindowDriver(*m_window);
    m_inspect = new MainWindowInspector(*m_window);
}

void WindowFixture::activateWindow()
{
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void WindowFixture::closeWindow()
{
    // The helpers were built on the window, so they go first.
    delete m_inspect;
    m_inspect = nullptr;
    delete m_driver;
    m_driver = nullptr;
    delete m_window;
    m_window = nullptr;
}
