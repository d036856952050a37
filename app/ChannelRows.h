#pragma once

#include "core/ChannelState.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <functional>

namespace Ui {
class MainWindow;
}

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPoint;
class QPushButton;
class QWidget;

// The four slot rows of the options panel: each row's widgets, what they say, and the
// window's reactions connected to them; the thumbnail's menu; the boxes following the slots.
class ChannelRows
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The widgets of one channel row.
    struct Controls {
        QPushButton *load;
        QPushButton *remove;
        QCheckBox *invert;
        QCheckBox *isolate;
        QComboBox *swap;
        QCheckBox *previewToggle;
        QLabel *thumbnail;
        QFrame *frame;
    };

    // What the window does when a row's widget is used, for the row's slot.
    struct Handlers {
        std::function<void(ChannelState &slot)> load;
        std::function<void(ChannelState &slot)> remove;
        std::function<void(ChannelState &slot)> fill;
        std::function<void(ChannelState &slot, bool checked)> invert;
        std::function<void(ChannelState &slot, bool checked)> isolate;
        std::function<void(ChannelState &slot, bool checked)> showInPreview;
        std::function<void(ChannelState &slot, int target)> swap;
    };

    using Slots = std::array<const ChannelState *, 4>;

    static constexpr std::array<TextureChannel, 4> kChannels = {TextureChannel::Red, TextureChannel::Green,
                                                                 TextureChannel::Blue, TextureChannel::Alpha};

    ChannelRows(QWidget *window, Ui::MainWindow &form);

    Controls controlsOf(TextureChannel channel) const;
    // "red", "green", "blue" or "alpha", as the status bar and tool tips name channels.
    static QString channelName(TextureChannel channel);

    // The swap lists' entries and the preview toggles switched on.
    void fillControls();
    // Ctrl+1 .. Ctrl+4 load the rows' maps, as their tool tips say.
    void setupShortcuts();
    // Connects the row of `slot` to `handlers`.
    void connect(ChannelState &slot, const Handlers &handlers);
    // The invert boxes follow the slots without running their handlers.
    void showInverted(const Slots &states);
    // The isolate boxes follow the slots without running their handlers; the preview toggles
    // work only while nothing is isolated.
    void showIsolated(const Slots &states, bool noneIsolated);

private:
    void connectThumbnailMenu(ChannelState &slot, const Handlers &handlers);
    void showThumbnailMenu(QLabel *label, const QPoint &globalPos);

    QWidget *m_window;
    Ui::MainWindow &m_form;
};
