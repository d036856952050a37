/*
 * Connects the preview label and its panel to the picture, the zoom and a context menu. Both show
 * functions record which source is current, and refit() draws from that source, either fitted or
 * through the zoom. Mouse events and shortcuts change only the zoom state and then call refit()
 * themselves. The context menu is built anew each time it opens, so it reflects the presets, the
 * chosen layout and the edit actions of that moment.
 */
#include "app/PreviewPanel.h"

#include "app/EventFilter.h"
#include "app/GpuTextureMenu.h"
#include "app/KeyboardMenu.h"
#include "app/LayoutHints.h"
#include "app/WindowStyle.h"
#include "pack/PresetLibrary.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QWheelEvent>

namespace {

// Past this many entries a menu of presets holds submenus of consecutive presets instead.
constexpr qsizetype kLayoutsPerMenu = 25;

// Adds `names` to `menu` with `add`, in submenus named by their first and last name, nested
// as deep as it takes to keep every menu to kLayoutsPerMenu entries.
void addLayoutsGrouped(QMenu *menu, const QStringList &names, const std::function<void(QMenu *, const QString &)> &add)
{
    // The size of each submenu's share is the smallest power of kLayoutsPerMenu that keeps this
    // level within the limit. 60 names give shares of 25, 25 and 10; 700 give 625 and 75, and the
    // recursion splits those again. Up to 25 names leave a share of 1, which adds them directly
    // and ends the recursion.
    qsizetype group = 1;
    while (names.size() > group * kLayoutsPerMenu)
        group *= kLayoutsPerMenu;
    for (qsizetype at = 0; at < names.size(); at += group) {
        const QStringList part = names.mid(at, group);
        if (group == 1)
            add(menu, part.constFirst());
        else
            addLayoutsGrouped(menu->addMenu(QStringLiteral("%1 \u2026 %2").arg(part.constFirst(), part.constLast())), part, add);
    }
}

} // namespace

PreviewPanel::PreviewPanel(QWidget *window, QFrame *panel, QLabel *picture, const Layouts &layouts,
                           QAction *sixteenBits, GpuTextureMenu *gpuTexture)
    : m_window(window)
    , m_panel(panel)
    , m_picture(picture)
    , m_layouts(layouts)
    , m_sixteenBits(sixteenBits)
    , m_gpuTexture(gpuTexture)
{
    setupMenu();
    setupZoom();
}

void PreviewPanel::show(const PreviewPicture::Content &content)
{
    m_previewPicture.show(content);
    // Both flags must be set before refit(), which returns early without a picture and picks its
    // source by m_showsEncoded.
    m_showsPicture = true;
    m_showsEncoded = false;
    refit();
}

void PreviewPanel::showEncoded(const QImage &packed, const GpuTextureOptions &options, int isolated,
                               const std::array<bool, 4> &visible)
{
    m_showsPicture = true;
    m_showsEncoded = true;
    m_encodedPreview.show(m_picture, packed, options, isolated, visible);
    // The encoded preview was handed the label for the fitted view; only a zoomed view still has
    // to be rendered, from the picture it now holds.
    if (!m_zoom.fits())
        refit();
}

void PreviewPanel::showNothingLoaded()
{
    // With the flag down, a later refit() leaves the text alone. The zoom is kept for the next
    // picture.
    m_showsPicture = false;
    m_picture->clear();
    m_picture->setText(tr("Load textures to preview"));
    m_picture->setAlignment(Qt::AlignCenter);
}

void PreviewPanel::refit()
{
    if (!m_showsPicture)
        return;
    // A null picture takes the fitted path even while zoomed.
    if (!m_zoom.fits() && !shownPicture().isNull()) {
        m_picture->setPixmap(m_zoom.render(shownPicture(), viewSize(), m_picture->devicePixelRatioF()));
        m_picture->setAlignment(Qt::AlignCenter);
        return;
    }
    if (m_showsEncoded)
        return m_encodedPreview.refit(m_picture);
    m_picture->setPixmap(m_previewPicture.scaledTo(m_picture->size()));
    m_picture->setAlignment(Qt::AlignCenter);
}

const QImage &PreviewPanel::shownPicture() const
{
    return m_showsEncoded ? m_encodedPreview.picture() : m_previewPicture.picture();
}

QSize PreviewPanel::viewSize() const
{
    // A label of 400 by 300 at a ratio of 1.5 is a view of 600 by 450.
    return m_picture->size() * m_picture->devicePixelRatioF();
}

QPointF PreviewPanel::viewPoint(const QPointF &at) const
{
    return at * m_picture->devicePixelRatioF();
}

// The zoom is the label's: its wheel, drag and double-click, and the window's shortcuts.
void PreviewPanel::setupZoom()
{
    m_picture->installEventFilter(
        new EventFilter([this](QObject *, QEvent *event) { return zoomEvent(event); }, m_window));
    // Any negative x serves as the mark, since zoomBy() tests x alone.
    const QPointF centre(-1, -1); // the view's centre, for the keyboard
    const auto addShortcut = [this](const QKeySequence &keys, const std::function<void()> &act) {
        auto *shortcut = new QShortcut(keys, m_window);
        // This class is no QObject, so the window is the connection's context; the panel object
        // has to live as long as the window can deliver these events.
        QObject::connect(shortcut, &QShortcut::activated, m_window, act);
    };
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(QStringLiteral("Ctrl+="))})
        addShortcut(keys, [this, centre] { zoomBy(1, centre); });
    addShortcut(QKeySequence(QKeySequence::ZoomOut), [this, centre] { zoomBy(-1, centre); });
    addShortcut(QKeySequence(QStringLiteral("Ctrl+0")), [this] {
        m_zoom.fit();
        refit();
    });
}

void PreviewPanel::zoomBy(int steps, const QPointF &at)
{
    // Zero steps are common: a touchpad sends many turns too small for one.
    if (!m_showsPicture || shownPicture().isNull() || steps == 0)
        return;
    const QSize view = viewSize();
    const QPointF point = at.x() < 0 ? QPointF(view.width() / 2.0, view.height() / 2.0) : viewPoint(at);
    m_zoom.zoomBy(steps, shownPicture().size(), view, point);
    refit();
}

bool PreviewPanel::zoomEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // A step is 120 units. Three turns of 50 add up to 150, which gives one step and leaves
        // 30; division truncates towards zero, so turning back works the same with negative
        // values.
        m_wheelRest += wheel->angleDelta().y();
        const int steps = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
        m_wheelRest -= steps * QWheelEvent::DefaultDeltasPerStep;
        zoomBy(steps, wheel->position());
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        m_dragFrom = mouse->position();
        // The press only notes where a drag would start and is passed on, so other handling of the
        // click still happens.
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragging || m_zoom.fits())
            return false;
        // viewPoint() only scales, so it converts a distance as well as a position. At a ratio of
        // 2, a move of 10 pans by 20 device pixels.
        m_zoom.pan(viewPoint(mouse->position() - m_dragFrom), shownPicture().size(), viewSize());
        // pan() takes increments, so each move is measured from the previous one.
        m_dragFrom = mouse->position();
        refit();
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return false;
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_showsPicture || shownPicture().isNull())
            return false;
        m_zoom.toggle(shownPicture().size(), viewSize(), viewPoint(mouse->position()));
        refit();
        return true;
    }
    default:
        return false;
    }
}

// The menu is the window's own child, in the window's colours. The preview takes the focus
// (a click or Tab), and then opens its menu from the keyboard: many laptops have no menu
// key, so Shift+F10 does too.
void PreviewPanel::setupMenu()
{
    QFrame *panel = m_panel;
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->installEventFilter(new EventFilter(
        [panel](QObject *, QEvent *event) {
            if (!KeyboardMenu::isRequest(event))
                return false;
            // A keyboard request sends the signal a right click would, so both open the same menu,
            // here at the panel's centre.
            emit panel->customContextMenuRequested(panel->rect().center());
            return true;
        },
        m_window));
    QObject::connect(panel, &QFrame::customContextMenuRequested, m_window, [this](const QPoint &at) {
        QMenu menu(m_window);
        menu.setStyleSheet(WindowStyle::menu());
        buildContextMenu(menu);
        // exec() blocks until the menu closes, which lets the menu live on the stack.
        menu.exec(m_panel->mapToGlobal(at));
    });
}

// Undo and redo of the last edit, the layouts drops follow, whether exports hold 16 bits per
// channel (the preview itself shows 8 bits either way), and how .dds and .ktx2 exports encode
// the texture.
void PreviewPanel::buildContextMenu(QMenu &menu)
{
    // Both stay null until setEditActions() is called; the menu then starts with the layouts.
    if (m_undo && m_redo) {
        menu.addActions({m_undo, m_redo});
        menu.addSeparator();
    }
    addLayoutMenu(menu);
    menu.addAction(m_sixteenBits);
    m_gpuTexture->addTo(&menu, m_sixteenBits->isChecked() ? 16 : 8);
}

void PreviewPanel::setEditActions(QAction *undo, QAction *redo)
{
    m_undo = undo;
    m_redo = redo;
}

void PreviewPanel::addLayoutMenu(QMenu &menu)
{
    QMenu *layouts = menu.addMenu(tr("Layout"));
    layouts->setToolTipsVisible(true);
    // An action group is exclusive by default, and one group spans all the submenus, so a single
    // layout is ticked wherever it sits.
    auto *group = new QActionGroup(layouts);
    const PresetLibrary &library = *m_layouts.library;
    const auto addLayout = [&](QMenu *into, const QString &text, const QString &name) {
        // The callback and the name are captured by value, since the references around them end
        // with this function.
        QAction *action = into->addAction(text, m_window, [choose = m_layouts.choose, name] { choose(name); });
        action->setCheckable(true);
        action->setChecked(name == *m_layouts.chosen);
        action->setToolTip(LayoutHints::channelList(library.find(name)));
        group->addAction(action);
    };
    // This entry has an empty name: it is ticked while the chosen name is empty, and choosing it
    // passes an empty name on.
    addLayout(layouts, tr("By file name (occlusion, roughness, metallic, alpha)"), QString());
    QStringList names;
    for (const Preset &preset : library.presets())
        names.append(preset.name);
    addLayoutsGrouped(layouts, names, [&](QMenu *into, const QString &name) {
        // The names were just taken from this same library, so the lookup is expected to find each
        // one.
        const Preset *preset = library.find(name);
        addLayout(into, tr("%1 \u2014 %2").arg(name, preset->description), name);
    });
    // A file's reason can be a long parser message: the menu shows its start, the tool
    // tip all of it.
    const int entryWidth = layouts->fontMetrics().averageCharWidth() * 60;
    for (const QString &unusable : *m_layouts.unusable) {
        QAction *action = layouts->addAction(layouts->fontMetrics().elidedText(unusable, Qt::ElideRight, entryWidth));
        action->setToolTip(unusable);
        // Unusable files are listed for information only: they stay outside the group and cannot
        // be chosen.
        action->setEnabled(false);
    }
}
