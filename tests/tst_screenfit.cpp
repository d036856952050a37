#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

// Run on a screen whose free area is smaller than the designed window and its frame: the
// window fits that area, and every control can still be reached.
class ScreenFitTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameInsideTheAvailableArea();
    void resizableWithinTheAvailableArea();
    void statusBarShows();
    void scrollBarsKeepTheirStyle();
    void everyControlReachableByTab_data();
    void everyControlReachableByTab();
    void maximisedContentFillsTheScreen();
    void longStatusMessageReachableWhole();

private:
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The part of `widget` the window shows, in screen coordinates.
    QRect visiblePart(QWidget *widget) const
    {
        const QRect clip = widget->visibleRegion().boundingRect();
        return QRect(widget->mapToGlobal(clip.topLeft()), clip.size());
    }
    // The whole widget is shown, and on the screen's free area.
    bool wholeOnScreen(QWidget *widget) const
    {
        return visiblePart(widget).size() == widget->size() && available().contains(visiblePart(widget));
    }

};

void ScreenFitTest::init()
{
    const QSize designed(960, 720);
    QVERIFY2(available().height() < designed.height() + 48 || available().width() < designed.width() + 16,
             "this test needs a screen too small for the designed window");
    openWindow();
    activateWindow();
}

void ScreenFitTest::cleanup()
{
    closeWindow();
}

void ScreenFitTest::frameInsideTheAvailableArea()
{
    QVERIFY2(available().contains(m_window->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(m_window->frameGeometry().x())
                            .arg(m_window->frameGeometry().y())
                            .arg(m_window->frameGeometry().width())
                            .arg(m_window->frameGeometry().height())));
}

void ScreenFitTest::resizableWithinTheAvailableArea()
{
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    QVERIFY(m_window->minimumWidth() + frame.width() <= available().width());
    QVERIFY(m_window->minimumHeight() + frame.height() <= available().height());
    m_window->resize(m_window->minimumSize());
    QCoreApplication::processEvents();
    QCOMPARE(m_window->size(), m_window->minimumSize());
    m_window->resize(available().size() - frame);
    QCoreApplication::processEvents();
    QVERIFY(available().contains(m_window->frameGeometry()));
}

void ScreenFitTest::statusBarShows()
{
    QStatusBar *bar = m_window->statusBar();
    bar->showMessage(QStringLiteral("Ready"));
    QVERIFY(bar->isVisible());
    QVERIFY(bar->height() > 0);
    QVERIFY(wholeOnScreen(bar));
}

void ScreenFitTest::everyControlReachableByTab_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"btn_RedLoad", "btn_GreenLoad", "btn_BlueLoad", "btn_AlphaLoad", "cb_OutputSize_height",
                             "btn_Export", "btn_About", "tggl_preview_a"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Tab from the first control until the wanted one has focus: the scrolled content follows the
// focus, so the whole control is on screen.
void ScreenFitTest::everyControlReachableByTab()
{
    QFETCH(QString, name);
    WindowDriver driver(*m_window);
    driver.checkBox("tggle_useAlpha")->setChecked(true);
    auto *target = m_window->findChild<QWidget *>(name);
    QVERIFY(target);
    driver.button("btn_StartFromImg")->setFocus(Qt::TabFocusReason);
    for (int presses = 0; presses < 40 && QApplication::focusWidget() != target; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    QCoreApplication::processEvents();
    QVERIFY(wholeOnScreen(target));
}

// The scroll bars the fitted window adds, in the window's colours as they have always been.
void ScreenFitTest::scrollBarsKeepTheirStyle()
{
    const auto *scroll = m_window->findChild<QScrollArea *>(QStringLiteral("scroll_central"));
    QVERIFY(scroll);
    QCOMPARE(scroll->styleSheet(),
             QStringLiteral("QScrollBar { background-color: rgb(45, 45, 45); }"
                            "QScrollBar::handle { background-color: rgb(130, 130, 130); border-radius: 3px; min-width: 30px; "
                            "min-height: 30px; }"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
}

// Maximised, the content fills the screen's free area with no scroll bar, and the room it
// gains beyond the designed window goes to the preview.
void ScreenFitTest::maximisedContentFillsTheScreen()
{
    auto *scroll = m_window->findChild<QScrollArea *>(QStringLiteral("scroll_central"));
    auto *preview = m_window->findChild<QWidget *>(QStringLiteral("img_MainPreview"));
    QVERIFY(scroll && preview);
    m_window->resize(960, 720);
    QTRY_COMPARE(m_window->size(), QSize(960, 720));
    const QSize designed = preview->size();

    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QTRY_VERIFY(m_window->width() > 960);
    QCoreApplication::processEvents();
    QCOMPARE(scroll->widget()->size(), scroll->viewport()->size());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY2(preview->width() > designed.width() + (m_window->width() - 960) / 2,
             qPrintable(QStringLiteral("%1 beside %2").arg(preview->width()).arg(designed.width())));
    QVERIFY(preview->width() * preview->height() > designed.width() * designed.height());
    // The information line and About are whole on screen without scrolling.
    QVERIFY(wholeOnScreen(m_window->findChild<QWidget *>(QStringLiteral("lbl_texInfo"))));
    QVERIFY(wholeOnScreen(m_window->findChild<QWidget *>(QStringLiteral("btn_About"))));
}

// A drop's summary is wider than the status bar here; its advice, which comes last, can still
// be read whole in the bar's tool tip, also after the message timed out.
void ScreenFitTest::longStatusMessageReachableWhole()
{
    QTemporaryDir dir;
    const QString map = dir.filePath(QStringLiteral("Cliff_Face_Weathered_Sandstone_Variant_B_Roughness.png"));
    QVERIFY(QImage(QSize(2048, 2048), QImage::Format_Grayscale8).save(map));
    WindowDriver driver(*m_window);
    QVERIFY(driver.drop("f_PreviewPanel", {map}));
    QStatusBar *bar = m_window->statusBar();
    const QString message = bar->currentMessage();
    QVERIFY2(message.endsWith(QStringLiteral("choose a larger Width and Height to keep every pixel")), qPrintable(message));
    QVERIFY2(bar->fontMetrics().horizontalAdvance(message) > bar->width(), "the message fits: it shows nothing here");

    bar->clearMessage();
    QHelpEvent help(QEvent::ToolTip, QPoint(10, bar->height() / 2), bar->mapToGlobal(QPoint(10, bar->height() / 2)));
    QApplication::sendEvent(bar, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(message), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

QTEST_MAIN(ScreenFitTest)
#include "tst_screenfit.moc"
