#pragma once

#include "app/EncodedPreview.h"
#include "app/PreviewPicture.h"
#include "app/PreviewZoom.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

class GpuTextureMenu;
class PresetLibrary;
class QAction;
class QEvent;
class QFrame;
class QLabel;
class QMenu;
class QWidget;

// The preview panel: the picture of the packed (or isolated) texture fitted into its label or
// zoomed (the wheel about the pointer, Ctrl++ / Ctrl+- / Ctrl+0, a double-click between fitted
// and 1:1, dragging pans), and the panel's context menu, opened by the mouse or from the keyboard.
class PreviewPanel
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // What the menu's Layout submenu offers and where a choice goes: the window's presets,
    // the files that do not read with their reasons, and the layout in force.
    struct Layouts {
        const PresetLibrary *library;
        const QStringList *unusable;
        const QString *chosen;
        std::function<void(const QString &presetName)> choose;
    };

    // `sixteenBits` is the menu's "Export 16 bits per channel" entry and `gpuTexture` its
    // "GPU texture" submenu, both kept by the window.
    PreviewPanel(QWidget *window, QFrame *panel, QLabel *picture, const Layouts &layouts, QAction *sixteenBits,
                 GpuTextureMenu *gpuTexture);

    // Brings the picture up to date with `content` and fits it into the label.
    void show(const PreviewPicture::Content &content);
    // Shows `packed` as the engine samples it once encoded with `options` (see EncodedPreview).
    void showEncoded(const QImage &packed, const GpuTextureOptions &options, int isolated,
                     const std::array<bool, 4> &visible);
    // The label's text while no slot holds a texture.
    void showNothingLoaded();
    // The kept picture fitted into the label again, after the label was resized.
    void refit();
    // The window's "Undo <edit>" and "Redo <edit>", first in the menu.
    void setEditActions(QAction *undo, QAction *redo);

private:
    void setupMenu();
    void setupZoom();
    // Handles the label's wheel, drag and double-click; true where the event was the zoom's.
    bool zoomEvent(QEvent *event);
    void zoomBy(int steps, const QPointF &at);
    // The label's size and a point in it in device pixels, which the zoom counts in.
    QSize viewSize() const;
    QPointF viewPoint(const QPointF &at) const;
    // The picture the label shows, at the texture's size.
    const QImage &shownPicture() const;
    // Every entry of the panel's context menu, in order.
    void buildContextMenu(QMenu &menu);
    void addLayoutMenu(QMenu &menu);

    QWidget *m_window;
    QFrame *m_panel;
    QLabel *m_picture;
    Layouts m_layouts;
    QAction *m_sixteenBits;
    GpuTextureMenu *m_gpuTexture;
    PreviewPicture m_previewPicture;
    EncodedPreview m_encodedPreview;
    bool m_showsPicture = false;
    bool m_showsEncoded = false;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    PreviewZoom m_zoom;
    bool m_dragging = false;
    QPointF m_dragFrom;
    int m_wheelRest = 0; // wheel turns short of a whole step, as touchpads send them
};
