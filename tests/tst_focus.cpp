#include "WindowFixture.h"
#include "WindowDriver.h"
#include "app/FillValueDialog.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include "Contrast.h"

#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// The most common colour of a part of a picture: what the part is painted in.
QRgb commonColour(const QImage &image, const QRect &part)
{
    QHash<QRgb, int> counts;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    }
    return common;
}

// The strongest contrast of any pixel of `part` against `ground`.
double strongestAgainst(const QImage &image, const QRect &part, QRgb ground)
{
    double strongest = 1.0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            strongest = std::max(strongest, Contrast::ratio(image.pixel(x, y), ground));
    return strongest;
}

// `widget` as the screen shows it, one image pixel per logical pixel.
QImage rendering(QWidget *widget, const QRect &area)
{
    return widget->grab(area).toImage().scaled(area.size()).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Where the keyboard focus is can be seen on every control, and the preview's menu opens
// from the keyboard.
class FocusTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void focusMarkStandsOut_data();
    void focusMarkStandsOut();
    void fillDialogControlsStandOut();
    void previewMenuOpensFromTheKeyboard();

private:
    // Tabs from the first control until `target` has the focus, as a user would.
    bool tabTo(QWidget *target);

};

void FocusTest::init()
{
    openWindow();
    activateWindow();
}

void FocusTest::cleanup()
{
    closeWindow();
}

bool FocusTest::tabTo(QWidget *target)
{
    m_window->findChild<QWidget *>(QStringLiteral("btn_StartFromImg"))->setFocus(Qt::TabFocusReason);
    for (int presses = 0; presses < 40 && QApplication::focusWidget() != target; ++presses)
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    return QApplication::focusWidget() == target;
}

void FocusTest::focusMarkStandsOut_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"tggle_RedInvert", "tggle_GreenIsolated", "btn_RedLoad", "btn_BlueRemove", "cb_swap_red",
                             "cb_OutputSize_width", "btn_Export", "btn_About", "f_PreviewPanel", "tggl_preview_g"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A line of the mark stands out at 3 : 1 or more against the panel around the control, and
// one against the control's own face; without the focus the control's edge is not marked.
void FocusTest::focusMarkStandsOut()
{
    QFETCH(QString, name);
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY(control);
    const QRect around(control->mapTo(m_window, QPoint(-3, -3)), control->size() + QSize(6, 6));
    const int middle = 3 + control->height() / 2;
    const QImage unfocused = rendering(m_window, around);
    QVERIFY(tabTo(control));
    const QImage focused = rendering(m_window, around);

    const QRgb outside = focused.pixel(1, middle);
    const QRgb outerDark = focused.pixel(3, middle);
    const QRgb light = focused.pixel(4, middle);
    const QRgb innerDark = focused.pixel(6, middle);
    const QRgb face = focused.pixel(8, middle);
    const double againstOutside = std::max(Contrast::ratio(outerDark, outside), Contrast::ratio(light, outside));
    const double againstFace = std::max(Contrast::ratio(innerDark, face), Contrast::ratio(light, face));
    QVERIFY2(againstOutside >= 3.0, qPrintable(QString::number(againstOutside)));
    QVERIFY2(againstFace >= 3.0, qPrintable(QString::number(againstFace)));
    QVERIFY2(Contrast::ratio(light, innerDark) >= 3.0, qPrintable(QString::number(Contrast::ratio(light, innerDark))));
    QVERIFY(unfocused.pixel(4, middle) != light);
}

// The fill dialog's slider groove and spin-box arrows against what they are drawn on.
void FocusTest::fillDialogControlsStandOut()
{
    FillValueDialog dialog(0, m_window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *slider = dialog.findChild<QSlider *>(QStringLiteral("slider_value"));
    auto *spin = dialog.findChild<QSpinBox *>(QStringLiteral("spin_value"));
    QVERIFY(slider && spin);

    // Measured without the focus mark, which stands out anyway.
    spin->setFocus();
    QCoreApplication::processEvents();
    // The handle is at the left: the right half of the slider's middle row is groove or ground.
    const QImage track = rendering(slider, slider->rect());
    const QRgb ground = commonColour(track, QRect(0, 0, track.width(), 2));
    const QRect grooveRow(track.width() / 2, 0, track.width() / 2 - 4, track.height());
    QVERIFY2(strongestAgainst(track, grooveRow, ground) >= 3.0,
             qPrintable(QString::number(strongestAgainst(track, grooveRow, ground))));

    slider->setFocus();
    QCoreApplication::processEvents();
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.buttonSymbols = spin->buttonSymbols();
    const QImage box = rendering(spin, spin->rect());
    for (const QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect button = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin).intersected(box.rect());
        QVERIFY(!button.isEmpty());
        const QRgb face = commonColour(box, button);
        QVERIFY2(strongestAgainst(box, button, face) >= 3.0,
                 qPrintable(QString::number(strongestAgainst(box, button, face))));
    }
}

// Tab reaches the preview; Shift+F10 and the menu key open its menu there.
void FocusTest::previewMenuOpensFromTheKeyboard()
{
    auto *preview = m_window->findChild<QWidget *>(QStringLiteral("f_PreviewPanel"));
    QVERIFY(tabTo(preview));
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers()}) {
        QStringList seen;
        QTimer::singleShot(50, m_window, [&seen] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (const QAction *action : menu->actions())
                    seen.append(action->text());
                menu->close();
            }
        });
        if (modifiers == Qt::ShiftModifier) {
            QTest::keyClick(m_window->windowHandle(), Qt::Key_F10, modifiers);
        } else {
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, preview->rect().center(),
                                      preview->mapToGlobal(preview->rect().center()));
            QApplication::sendEvent(preview, &menuKey);
        }
        QVERIFY2(seen.contains(QStringLiteral("Layout")), qPrintable(seen.join(QLatin1Char('|'))));
        QVERIFY(seen.contains(QStringLiteral("Export 16 bits per channel")));
    }
}

QTEST_MAIN(FocusTest)
#include "tst_focus.moc"
