#include "app/ScreenFit.h"

#include "app/CheckBoxStyle.h"
#include "app/EventFilter.h"
#include "app/WindowStyle.h"
#include "forms/ui_MainWindow.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

void ScreenFit::apply(QMainWindow &window, Ui::MainWindow &form)
{
    fitToFonts(window, form);
    letPreviewGrow(window, form);
    fitToScreen(window);
    showUncheckedBoxes(window);
}

// The designed information frame holds three lines of the original platform's font in
// 40 px; other fonts need more. And the central widget's designed minimum height fills the
// whole minimum window, which left the status bar no room.
void ScreenFit::fitToFonts(QMainWindow &window, Ui::MainWindow &form)
{
    QFrame *frame = form.f_textureinfo;
    const QMargins margins = form.horizontalLayout_15->contentsMargins();
    const int threeLines = form.lbl_texInfo->fontMetrics()
                               .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, QStringLiteral("A\nB\nC"))
                               .height();
    const int needed = threeLines + margins.top() + margins.bottom() + 2 * frame->frameWidth();
    frame->setMinimumHeight(std::max(frame->minimumHeight(), needed));
    frame->setMaximumHeight(std::max(frame->maximumHeight(), needed));
    form.centralwidget->setMinimumHeight(window.minimumHeight() - form.statusBar->sizeHint().height());
}

// Room the window gains beyond its first size goes to the preview; the options keep theirs.
// The stretch is set once the splitter has laid out its first sizes, so those stay as designed.
void ScreenFit::letPreviewGrow(QMainWindow &window, Ui::MainWindow &form)
{
    QSplitter *splitter = form.splitter;
    splitter->installEventFilter(new EventFilter(
        [splitter](QObject *, QEvent *event) {
            if (event->type() == QEvent::Show)
                splitter->setStretchFactor(1, 1);
            return false;
        },
        &window));
}

// A screen whose free area cannot hold the designed window and its frame (a laptop at 150 %,
// a small screen under a panel) gets a window that fits that area; the content scrolls where
// it does not fit. The frame's size is not known before the window manager shows the window,
// so a generous title bar and border are allowed for.
void ScreenFit::fitToScreen(QMainWindow &window)
{
    const QSize frameAllowance(16, 48);
    const QRect available = window.screen()->availableGeometry();
    const QSize room = available.size() - frameAllowance;
    if (room.width() >= window.minimumWidth() && room.height() >= window.minimumHeight())
        return;
    auto *scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("scroll_central"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(WindowStyle::scrollBar());
    scroll->setWidgetResizable(true);
    QWidget *content = window.takeCentralWidget();
    const int designedWidth = std::max(content->minimumWidth(), content->minimumSizeHint().width());
    // The content fills the window, however large it is made, and keeps only the room its
    // controls need: it scrolls only where the screen is smaller than that.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->setMinimumSize(0, 0);
    scroll->setWidget(content);
    window.setCentralWidget(scroll);
    window.setMinimumSize(QSize(480, 320).boundedTo(room));
    // First as wide as the designed content and a vertical scroll bar, where the screen allows;
    // a pixel to spare each side, which rounding at fractional scales (150 %) would otherwise take.
    window.resize(QSize(designedWidth + scroll->verticalScrollBar()->sizeHint().width() + 2, window.height())
                      .boundedTo(room));
    window.move(available.topLeft());
}

// The designed style sheets leave an unticked box's outline nearly the panel's own grey.
void ScreenFit::showUncheckedBoxes(QMainWindow &window)
{
    auto *style = new CheckBoxStyle(&window);
    for (QCheckBox *box : window.findChildren<QCheckBox *>())
        box->setStyle(style);
}
