#pragma once

#include "app/ChannelRows.h"
#include "app/ExportFlow.h"
#include "app/PreviewPanel.h"
#include "app/SourceChecks.h"
#include "app/WindowDocument.h"
#include "core/ChannelState.h"
#include "core/TextureCache.h"
#include "pack/DropLayout.h"
#include "pack/PackRequest.h"
#include "pack/Packer.h"
#include "pack/PresetLibrary.h"

#include <QMainWindow>
#include <QMessageBox>

#include <array>
#include <memory>

namespace Ui {
class MainWindow;
}

class GpuTextureMenu;
class InfoLine;
class QAction;
class QComboBox;
class QLabel;
class QUndoStack;

// The packer's only window. It owns the four channel slots, the output size, the
// last loaded source and the record of the last export; every widget reaction is
// a lambda connected in setupConnections(), and each edit it makes is recorded on the undo
// stack as the document before and after it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupOutputSizes();
    void initializeChannels();
    void setupConnections();
    void setupShortcuts();
    void setupDrops();
    void setupTabOrder();
    void dropOnSlot(ChannelState &slot, const QStringList &files);
    void dropOnPreview(const QStringList &files);
    void layOutPreset(const Preset &preset, const std::array<DropLayout::Drop, 4> &loaded,
                      const std::array<SlotSource, 4> &sources);
    void setSlotSource(ChannelState &slot, const SlotSource &source, bool inverted);
    void loadUserPresets();
    void showLayout();
    QAction *setupSixteenBits();
    void setupGpuTexture();
    void setupPreviewPanel();
    void chooseLayout(const QString &presetName);
    bool relayLoadedMaps(const Preset *previous);
    const Preset *layoutPreset() const;
    ChannelRows::Handlers rowHandlers();
    void repaintClosedPopup();
    void connectOutputSize(QComboBox *box, int &dimension);

    void textureInfo_update();
    QString textureInfo_formatByteSize(qint64 bytes) const;
    void textureInfo_markExportOutdated();

    void updatePreview();
    bool anyTexture() const;
    void updateChannelThumbnail(const ChannelState &slot, QLabel *label);
    void helperUpdateAllThumbnails();
    void setIsolatedChannel(TextureChannel channel, bool isolated);
    const ChannelState *isolatedChannel() const;

    void helperCopyChannelData(ChannelState &from, ChannelState &to);

    // Undo and redo: the document as it stands, taken back in by an undo, and each edit
    // recorded once made, named `text` ("Undo Invert red").
    WindowDocument document() const;
    void applyDocument(const WindowDocument &document);
    void recordEdit(const QString &text);
    bool writesAsExported(const WindowDocument &taken) const;
    void setupUndo();
    void helperShowStyledMessage(QMessageBox::Icon icon, const QString &title, const QString &text);
    // The same with details under the text, such as a reader's own reason.
    void helperShowStyledMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                 const QString &informativeText);
    void loadChannelsFromTexture();
    void loadChannelTexture(ChannelState &slot);
    void fillChannelTexture(ChannelState &slot);
    void removeChannelTexture(ChannelState &slot);
    void swapChannel(ChannelState &slot, int target);
    QImage buildCurrentPackedTexture() const;
    // The slots as the packer's document: images in memory, the output size, alpha, preset.
    PackRequest packDocument() const;

    bool loadChannelFile(ChannelState &slot, const QString &path);
    void assignChannelTexture(ChannelState &slot, const QString &path, const QImage &image);
    void exportPackedTexture();
    void overwritePackedTexture();

    std::array<ChannelState *, 4> channelSlots();
    std::array<const ChannelState *, 4> channelSlots() const;
    bool useAlpha() const;

    Ui::MainWindow *ui;
    ChannelState redChannel{TextureChannel::Red};
    ChannelState greenChannel{TextureChannel::Green};
    ChannelState blueChannel{TextureChannel::Blue};
    ChannelState alphaChannel{TextureChannel::Alpha};
    int outputWidth = 0;
    int outputHeight = 0;
    bool lastExportCurrent = false;
    QImage sourceImage;
    QString sourceFilePath;
    QString lastExportPath;
    bool exportSixteenBits = false; // "Export 16 bits per channel", kept in the settings
    // Planes, packed texture and preview picture kept between edits; a cache, so the
    // const export path may fill it.
    mutable TextureCache textureCache;
    // The presets the preview's Layout menu offers: the built-in ones and the user's files;
    // files that do not read are listed by name with their reason.
    PresetLibrary presetLibrary;
    QStringList unusablePresets;
    QString layoutName; // the chosen preset; empty: by file name
    GpuTextureMenu *gpuTexture = nullptr; // the preview menu's "GPU texture" choices
    // The slot rows, the preview panel, the export flow and the source checks, set up with the form.
    std::unique_ptr<ChannelRows> rows;
    std::unique_ptr<PreviewPanel> previewPanel;
    std::unique_ptr<ExportFlow> exportFlow;
    std::unique_ptr<SourceChecks> sourceChecks;
    std::unique_ptr<InfoLine> infoLine;
    QUndoStack *undoStack = nullptr;
    WindowDocument shownDocument;    // as the views show it: an edit's "before"
    WindowDocument exportedDocument; // as the last export or overwrite wrote it
    bool quietEdits = false;         // a part of a larger edit, or an undo: nothing is recorded
    QAction *sixteenBitsAction = nullptr;

    friend class MainWindowInspector;
};
