/*
 * Ties the four channel rows of the form to the slots they stand for. A row's widgets are looked
 * up by channel in controlsOf(), so their form names stand in one place. What the user does
 * travels from a widget through a lambda to the window's handlers; state travels back through
 * showInverted() and showIsolated(), with the boxes' signals blocked so that it does not loop. The
 * slots given to connect() are held by reference and must outlive the connections.
 */
#include "app/ChannelRows.h"

#include "app/EventFilter.h"
#include "app/KeyboardMenu.h"
#include "app/WindowStyle.h"
#include "forms/ui_MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

ChannelRows::ChannelRows(QWidget *window, Ui::MainWindow &form)
    : m_window(window)
    , m_form(form)
{
}

ChannelRows::Controls ChannelRows::controlsOf(TextureChannel channel) const
{
    switch (channel) {
    case TextureChannel::Red:
        return {m_form.btn_RedLoad, m_form.btn_RedRemove, m_form.tggle_RedInvert, m_form.tggle_RedIsolated,
                m_form.cb_swap_red, m_form.tggl_preview_r, m_form.img_RedPreview, m_form.f_RedChannel};
    case TextureChannel::Green:
        return {m_form.btn_GreenLoad, m_form.btn_GreenRemove, m_form.tggle_GreenInvert, m_form.tggle_GreenIsolated,
                m_form.cb_swap_green, m_form.tggl_preview_g, m_form.img_GreenPreview, m_form.f_GreenChannel};
    case TextureChannel::Blue:
        return {m_form.btn_BlueLoad, m_form.btn_BlueRemove, m_form.tggle_BlueInvert, m_form.tggle_BlueIsolated,
                m_form.cb_swap_blue, m_form.tggl_preview_b, m_form.img_BluePreview, m_form.f_BlueChannel};
    case TextureChannel::Alpha:
        // Alpha leaves the switch for the return below, so a value that matches no case still gets
        // a full set of widgets.
        break;
    }
    return {m_form.btn_AlphaLoad, m_form.btn_AlphaRemove, m_form.tggle_AlphaInvert, m_form.tggle_AlphaIsolated,
            m_form.cb_swap_alpha, m_form.tggl_preview_a, m_form.img_AlphaPreview, m_form.f_AlphaChannel};
}

QString ChannelRows::channelName(TextureChannel channel)
{
    // Indexed by the enumerator's value, so the order here must stay that of TextureChannel.
    const QString names[] = {tr("red"), tr("green"), tr("blue"), tr("alpha")};
    return names[static_cast<int>(channel)];
}

void ChannelRows::fillControls()
{
    const QString targetNames[] = {tr("Swap To Red"), tr("Swap To Green"), tr("Swap To Blue"), tr("Swap To Alpha")};
    for (TextureChannel channel : kChannels) {
        QComboBox *box = controlsOf(channel).swap;
        box->setPlaceholderText(tr("Swap channel"));
        box->addItem(tr("None"), 0);
        for (TextureChannel target : kChannels) {
            // A row is not offered as its own target: red's list holds None, Green, Blue and
            // Alpha. An entry's data is the code the swap handler receives, 0 for None.
            if (target != channel)
                box->addItem(targetNames[static_cast<int>(target)], swapTargetCode(target));
        }
    }
    for (TextureChannel channel : kChannels)
        controlsOf(channel).previewToggle->setChecked(true);
}

void ChannelRows::setupShortcuts()
{
    const char *const keys[] = {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"};
    for (TextureChannel channel : kChannels) {
        const int index = static_cast<int>(channel);
        QPushButton *load = controlsOf(channel).load;
        load->setShortcut(QKeySequence(QLatin1String(keys[index])));
        load->setToolTip(tr("Load the %1 channel's map (%2)")
                             .arg(channelName(channel), load->shortcut().toString(QKeySequence::NativeText)));
    }
}

// Call once for each slot: a second call would run the handlers twice and add a second set of menu
// entries. The lambdas copy `handlers` but keep `slot` by reference.
void ChannelRows::connect(ChannelState &slot, const Handlers &handlers)
{
    const Controls controls = controlsOf(slot.channel);
    QObject::connect(controls.load, &QPushButton::clicked, m_window, [&slot, handlers] { handlers.load(slot); });
    QObject::connect(controls.remove, &QPushButton::clicked, m_window, [&slot, handlers] { handlers.remove(slot); });
    QObject::connect(controls.invert, &QCheckBox::toggled, m_window,
                     [&slot, handlers](bool checked) { handlers.invert(slot, checked); });
    QObject::connect(controls.isolate, &QCheckBox::toggled, m_window,
                     [&slot, handlers](bool checked) { handlers.isolate(slot, checked); });
    connectThumbnailMenu(slot, handlers);
    QComboBox *box = controls.swap;
    // activated comes only from the user's choice, also when the same entry is chosen again, so
    // setting the index in code starts no swap.
    QObject::connect(box, &QComboBox::activated, m_window,
                     [&slot, handlers, box] { handlers.swap(slot, box->currentData(Qt::UserRole).toInt()); });
    QObject::connect(controls.previewToggle, &QCheckBox::toggled, m_window,
                     [&slot, handlers](bool checked) { handlers.showInPreview(slot, checked); });
}

// The thumbnail's context menu: the row's Load and Remove, and a fill with one value. The
// menu is the window's own child, in the window's colours: a child of the thumbnail would
// take the thumbnail's white background.
void ChannelRows::connectThumbnailMenu(ChannelState &slot, const Handlers &handlers)
{
    const Controls controls = controlsOf(slot.channel);
    QLabel *label = controls.thumbnail;
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(label, &QLabel::customContextMenuRequested, m_window,
                     [this, label](const QPoint &at) { showThumbnailMenu(label, label->mapToGlobal(at)); });
    // The thumbnail takes no focus: from the keyboard the menu opens on the row's Load button.
    controls.load->installEventFilter(new EventFilter(
        [this, label](QObject *, QEvent *event) {
            if (!KeyboardMenu::isRequest(event))
                return false;
            showThumbnailMenu(label, label->mapToGlobal(label->rect().bottomLeft()));
            return true;
        },
        m_window));
    // The label owns the actions and also stores them: showThumbnailMenu() reads them back from
    // it.
    auto *load = new QAction(tr("Load…"), label);
    auto *fill = new QAction(tr("Fill with value…"), label);
    auto *remove = new QAction(tr("Remove"), label);
    // Load and Remove click the row's buttons instead of calling the handlers, so they do nothing
    // while the button is disabled. Fill has no button and goes straight to its handler.
    QObject::connect(load, &QAction::triggered, controls.load, &QPushButton::click);
    QObject::connect(fill, &QAction::triggered, m_window, [&slot, handlers] { handlers.fill(slot); });
    QObject::connect(remove, &QAction::triggered, controls.remove, &QPushButton::click);
    label->addActions({load, fill, remove});
}

void ChannelRows::showThumbnailMenu(QLabel *label, const QPoint &globalPos)
{
    QMenu menu(m_window);
    menu.setStyleSheet(WindowStyle::menu());
    // The menu only borrows the label's actions, so they survive when it is destroyed after exec()
    // returns.
    menu.addActions(label->actions());
    menu.exec(globalPos);
}

void ChannelRows::showInverted(const Slots &states)
{
    for (const ChannelState *slot : states) {
        QCheckBox *box = controlsOf(slot->channel).invert;
        // setChecked() would emit toggled and run the invert handler for a change that came from
        // the slot. The blocker lasts for one turn of the loop, so the user's next click is heard.
        const QSignalBlocker blocker(box);
        box->setChecked(slot->inverted);
    }
}

void ChannelRows::showIsolated(const Slots &states, bool noneIsolated)
{
    // Disabled toggles keep their ticks, so the earlier choice is still there once nothing is
    // isolated.
    for (TextureChannel each : kChannels)
        controlsOf(each).previewToggle->setEnabled(noneIsolated);
    for (const ChannelState *slot : states) {
        QCheckBox *box = controlsOf(slot->channel).isolate;
        const QSignalBlocker blocker(box);
        box->setChecked(slot->isolated);
    }
}
