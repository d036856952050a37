/*
 * Drives the real window and judges what it draws. Tool tips are asked for with a QHelpEvent,
 * grabbed as an image and measured by their pixels, so the colours counted are those really
 * painted. The information line is measured with its own font metrics against its label. A window
 * is opened before each test and closed after it, while the source image is saved once and shared
 * by the tests.
 */
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include "Contrast.h"

#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The contrast of a rendered tip's text with its ground: the ground is its commonest colour
// inside the border, the text the colour furthest from it.
double textContrast(const QImage &rendering)
{
    const QImage tip = rendering.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    // Two pixels are left out on every side. The image has to be larger than 4 x 4, or the map
    // stays empty and there is no commonest colour to take.
    for (int y = 2; y < tip.height() - 2; ++y) {
        for (int x = 2; x < tip.width() - 2; ++x)
            ++counts[tip.pixel(x, y) & RGB_MASK];
    }
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
    // Edge pixels blended between text and ground are in the map too; taking the maximum keeps
    // them from lowering the result.
    double best = 1;
    for (const auto &[colour, count] : counts)
        best = std::max(best, Contrast::ratio(colour, ground));
    return best;
}

// The tool tip on screen, rendered; null if none shows.
QImage shownTip()
{
    // Qt shows tips in a private class without a public header, so it is recognised by its class
    // name.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget->grab().toImage();
    }
    return QImage();
}

} // namespace

// What the window shows stays readable: tool tips in every widget that has them, the
// information line at any width.
class ReadabilityTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolTipsReadableInEveryWidget();
    void toolTipsReadableInTheLayoutMenu();
    void infoLineNeverCut_data();
    void infoLineNeverCut();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void ReadabilityTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // With the fade and the slide off, a visible tip already has its final colours; a grab in
    // mid-effect could measure a blend.
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QVERIFY(m_dir.isValid());
    // infoLineNeverCut relies on this size when it looks for 1024 x 1024 in the output line.
    QImage source(1024, 1024, QImage::Format_RGB32);
    source.fill(qRgb(200, 120, 40));
    QVERIFY(source.save(path("rock_albedo.png")));
}

void ReadabilityTest::init()
{
    openWindow();
    activateWindow();
}

void ReadabilityTest::cleanup()
{
    // A tip is a top-level widget of its own, so it is hidden here lest the next test find it.
    QToolTip::hideText();
    closeWindow();
}

// Every widget of the window with a tool tip, after a load filled the thumbnail's and a
// message the status bar's, shows it at 4.5 : 1 or more.
void ReadabilityTest::toolTipsReadableInEveryWidget()
{
    m_driver->load("btn_StartFromImg", path("rock_albedo.png"), 0);
    m_window->statusBar()->showMessage(QStringLiteral("A message long enough to be kept in the tool tip"));
    QList<QWidget *> explained;
    for (QWidget *widget : m_window->findChildren<QWidget *>()) {
        if (!widget->toolTip().isEmpty() && widget->isVisible())
            explained.append(widget);
    }
    // Keeps the loop below from passing on an empty or nearly empty list.
    QVERIFY(explained.size() >= 8);
    for (QWidget *widget : explained) {
        QToolTip::hideText();
        // Without this wait the last widget's tip could still be up and be measured as this one's.
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint at = widget->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        QTRY_VERIFY2(QToolTip::isVisible(), qPrintable(widget->objectName()));
        const QImage tip = shownTip();
        QVERIFY(!tip.isNull());
        const double ratio = textContrast(tip);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 : 1").arg(widget->objectName()).arg(ratio)));
    }
}

// The Layout submenu's entries carry the presets' channel lists as tips.
void ReadabilityTest::toolTipsReadableInTheLayoutMenu()
{
    QImage tip;
    QPointer<QMenu> layouts;
    bool asked = false;
    // Declared after the variables its lambda captures by reference, so it is destroyed before
    // them. Its ticks also arrive inside a menu's own event loop, hence one step a tick: find the
    // submenu, open it, ask for a tip, grab it.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        if (!layouts) {
            for (QAction *action : menu->actions()) {
                if (action->menu() && action->text() == QStringLiteral("Layout"))
                    layouts = action->menu();
            }
            // A menu without the entry is closed, so the test ends with a null tip and fails with
            // a message.
            if (!layouts) {
                menu->close();
                return;
            }
            layouts->popup(menu->mapToGlobal(menu->rect().topRight()));
            return;
        }
        if (menu != layouts)
            return;
        if (!asked) {
            const QList<QAction *> entries = layouts->actions();
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [](QAction *a) { return !a->toolTip().isEmpty() && !a->menu(); });
            if (entry == entries.end()) {
                menu->close();
                return;
            }
            const QPoint at = layouts->actionGeometry(*entry).center();
            QHelpEvent help(QEvent::ToolTip, at, layouts->mapToGlobal(at));
            // Actions are not widgets: the event goes to the menu, and the position tells which
            // entry is meant.
            QApplication::sendEvent(layouts, &help);
            asked = true;
            return;
        }
        if (!QToolTip::isVisible())
            return;
        tip = shownTip();
        // Closes the submenu and then its parent, which is what the wait after the click looks
        // for.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    timer.start();
    QWidget *panel = m_window->findChild<QWidget *>(QStringLiteral("f_PreviewPanel"));
    QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {}, panel->mapTo(m_window, panel->rect().center()));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY2(!tip.isNull(), "no tool tip showed in the Layout menu");
    QVERIFY2(textContrast(tip) >= 4.5, qPrintable(QString::number(textContrast(tip))));
}

void ReadabilityTest::infoLineNeverCut_data()
{
    QTest::addColumn<bool>("narrowest");
    QTest::newRow("designed minimum") << true;
    QTest::newRow("as opened") << false;
}

// Each line of the information line fits the label, which fits its frame; what is elided is
// whole in the tool tip.
void ReadabilityTest::infoLineNeverCut()
{
    QFETCH(bool, narrowest);
    m_driver->load("btn_StartFromImg", path("rock_albedo.png"), 0);
    if (narrowest)
        m_window->resize(m_window->minimumSizeHint().expandedTo(m_window->minimumSize()));
    QTest::qWait(50);
    QLabel *info = m_driver->label("lbl_texInfo");
    QWidget *frame = info->parentWidget();
    // A label's geometry is in its parent's coordinates, as is the frame's rect.
    QVERIFY(frame->rect().contains(info->geometry()));
    const QStringList shown = info->text().split(QLatin1Char('\n'));
    const QStringList whole = info->toolTip().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), 3);
    QCOMPARE(whole.size(), 3);
    QVERIFY(whole[1].startsWith(QStringLiteral("Output: 1024 x 1024")));
    for (int line = 0; line < 3; ++line) {
        QVERIFY2(info->fontMetrics().horizontalAdvance(shown[line]) <= info->contentsRect().width(),
                 qPrintable(shown[line]));
        // 0x2026 is the ellipsis. A line shown as "Output: 10…" leaves "Output: 10", which has to
        // begin the full line, so text may be dropped at the end but not at the start.
        const QString kept = QString(shown[line]).remove(QChar(0x2026));
        QVERIFY2(whole[line].startsWith(kept), qPrintable(shown[line]));
    }
}

QTEST_MAIN(ReadabilityTest)
#include "tst_readability.moc"
