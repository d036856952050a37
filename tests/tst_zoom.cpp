#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

const QPoint kMarker(520, 500); // a red texel near the checker's centre

} // namespace

// The preview zoomed and panned with the mouse and the keyboard, the widgets where they were.
class ZoomTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneToOneShowsEachTexel();
    void panReachesTheFarCorner();
    void keysZoomAndFit();
    void wheelZoomsAboutThePointer();
    void zoomStaysWhileTheTextureChanges();

private:
    QLabel *preview() const { return m_driver->label("img_MainPreview"); }
    QImage shown() const { return preview()->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }
    // The shown pixels about the view's centre are all black or white, each unlike its neighbour.
    bool showsTexels() const;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QRect m_previewGeometry;
};

void ZoomTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // A one-texel checker at the output size, its last texel and one inside red.
    QImage checker(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < checker.height(); ++y) {
        for (int x = 0; x < checker.width(); ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    checker.setPixel(1023, 1023, qRgb(255, 0, 0));
    checker.setPixel(kMarker, qRgb(255, 0, 0));
    QVERIFY(checker.save(path("checker.png")));
}

void ZoomTest::init()
{
    openWindow();
    activateWindow();
    m_driver->load("btn_StartFromImg", path("checker.png"), 0);
    m_previewGeometry = preview()->geometry();
    QVERIFY(preview()->width() < 1024);
}

void ZoomTest::cleanup()
{
    // Zooming moves nothing.
    QCOMPARE(preview()->geometry(), m_previewGeometry);
    closeWindow();
}

bool ZoomTest::showsTexels() const
{
    const QImage image = shown();
    const QPoint centre(image.width() / 2, image.height() / 2);
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const QRgb here = image.pixel(centre + QPoint(dx, dy));
            const QRgb right = image.pixel(centre + QPoint(dx + 1, dy));
            if ((here != qRgb(0, 0, 0) && here != qRgb(255, 255, 255)) || here == right)
                return false;
        }
    }
    return true;
}

// Fitted, the checker is reduced to gray; a double-click shows it at 1:1, each texel one
// black or white pixel; another brings the fitted view back.
void ZoomTest::oneToOneShowsEachTexel()
{
    QVERIFY(!showsTexels());
    QTest::mouseDClick(preview(), Qt::LeftButton, {}, preview()->rect().center());
    QVERIFY(showsTexels());
    QCOMPARE(shown().size(), preview()->size());
    QTest::mouseDClick(preview(), Qt::LeftButton, {}, preview()->rect().center());
    QVERIFY(!showsTexels());
}

// Dragging towards the top left brings the texture's bottom-right texel to the view's corner.
void ZoomTest::panReachesTheFarCorner()
{
    QTest::mouseDClick(preview(), Qt::LeftButton, {}, preview()->rect().center());
    const QPoint from = preview()->rect().bottomRight() - QPoint(2, 2);
    const QPoint to(2, 2);
    for (int drag = 0; drag < 4; ++drag) {
        QTest::mousePress(preview(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(preview(), from + (to - from) * step / 10);
        QTest::mouseRelease(preview(), Qt::LeftButton, {}, to);
    }
    const QImage image = shown();
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(image.width() - 2, image.height() - 1), qRgb(255, 255, 255));
}

void ZoomTest::keysZoomAndFit()
{
    // Steps are powers of two: 1:1 is reached from the fitted scale, and one step out is 1:2.
    activateWindow(); // again, after the open dialog
    for (int step = 0; step < 4 && !showsTexels(); ++step)
        QTest::keyClick(m_window, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(showsTexels());
    QTest::keyClick(m_window, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(!showsTexels());
    QTest::keyClick(m_window, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(shown().size(), preview()->size());
    QTest::keyClick(m_window, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(!showsTexels());
    QVERIFY(shown().width() < preview()->width() || shown().height() < preview()->height());
}

// Wheel turns over the inner red texel up to 2:1 keep it under the pointer.
void ZoomTest::wheelZoomsAboutThePointer()
{
    const QImage fitted = preview()->pixmap().toImage();
    const QPoint offset((preview()->width() - fitted.width()) / 2, (preview()->height() - fitted.height()) / 2);
    const QPoint pointer = offset + QPoint(qRound(fitted.width() * (kMarker.x() + 0.5) / 1024),
                                           qRound(fitted.height() * (kMarker.y() + 0.5) / 1024));
    // Fitted below 1:2, three turns reach 2:1; fitted above, two.
    const int turns = fitted.width() < 512 ? 3 : 2;
    for (int turn = 0; turn < turns; ++turn) {
        QWheelEvent wheel(pointer, preview()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview(), &wheel);
    }
    const QImage image = shown();
    QCOMPARE(image.size(), preview()->size());
    int red = 0;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx)
            red += (image.pixel(pointer + QPoint(dx, dy))) == qRgb(255, 0, 0);
    }
    QVERIFY2(red >= 4, qPrintable(QString::number(red))); // one texel of 2 x 2 pixels
}

// An edit rebuilds the picture; the view stays at 1:1, the isolated channel shown there too.
void ZoomTest::zoomStaysWhileTheTextureChanges()
{
    QTest::mouseDClick(preview(), Qt::LeftButton, {}, preview()->rect().center());
    m_driver->toggle("tggle_RedInvert");
    QVERIFY(!showsTexels()); // red inverted: cyan and red texels
    QCOMPARE(shown().size(), preview()->size());
    m_driver->toggle("tggle_RedInvert");
    m_driver->toggle("tggle_GreenIsolated");
    QVERIFY(showsTexels());
}

QTEST_MAIN(ZoomTest)
#include "tst_zoom.moc"
