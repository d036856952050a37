#pragma once

#include "core/ChannelState.h"
#include "app/EncodedPreview.h"
#include "app/PreviewPicture.h"
#include "core/TextureCache.h"
#include "pack/DropLayout.h"
#include "pack/PackRequest.h"
#include "pack/Packer.h"
#include "pack/PresetLibrary.h"

#include <QMainWindow>
#include <QMessageBox>

#include <array>
#include <functional>

namespace Ui {
class MainWindow;
}

class GpuTextureMenu;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// The packer's only window. It owns the four channel slots, the output size, the
// last loaded source and the record of the last export; every widget reaction is
// a lambda connected in setupConnections().
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The widgets of one channel row, in the order red, green, blue, alpha.
    struct ChannelControls {
        QPushButton *load;
        QPushButton *remove;
        QCheckBox *invert;
        QCheckBox *isolate;
        QComboBox *swap;
        QCheckBox *previewToggle;
        QLabel *thumbnail;
        QFrame *frame;
    };

    void setupOutputSizes();
    void initializeChannels();
    void setupConnections();
    void setupShortcuts();
    void setupDrops();
    void fitToFonts();
    void letPreviewGrow();
    void fitToScreen();
    void showUncheckedBoxes();
    void setupTabOrder();
    bool filterDrop(QEvent *event, const std::function<void(const QStringList &)> &load);
    void dropOnSlot(ChannelState &slot, const QStringList &files);
    void dropOnPreview(const QStringList &files);
    void layOutPreset(const Preset &preset, const std::array<DropLayout::Drop, 4> &loaded,
                      const std::array<SlotSource, 4> &sources);
    void setSlotSource(ChannelState &slot, const SlotSource &source, bool inverted);
    void loadUserPresets();
    void showLayout();
    void setupPreviewMenu();
    void chooseLayout(const QString &presetName);
    bool relayLoadedMaps(const Preset *previous);
    const Preset *layoutPreset() const;
    void connectChannelControls(ChannelState &slot);
    void connectThumbnailMenu(ChannelState &slot);
    void showThumbnailMenu(QLabel *label, const QPoint &globalPos);
    void repaintClosedPopup();
    void connectOutputSize(QComboBox *box, int &dimension);
    void connectPreviewToggle(ChannelState &slot);

    void textureInfo_update();
    QString textureInfo_formatByteSize(qint64 bytes) const;
    void textureInfo_markExportOutdated();

    void updatePreview();
    void refitPreview();
    bool anyTexture() const;
    void updateChannelThumbnail(const ChannelState &slot, QLabel *label);
    void helperUpdateAllThumbnails();
    void setIsolatedChannel(TextureChannel channel, bool isolated);
    const ChannelState *isolatedChannel() const;

    void helperCopyChannelData(ChannelState &from, ChannelState &to);
    void helperShowStyledMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                 const QString &informativeText = QString());
    void loadChannelsFromTexture();
    void loadChannelTexture(ChannelState &slot);
    void fillChannelTexture(ChannelState &slot);
    void removeChannelTexture(ChannelState &slot);
    void swapChannel(ChannelState &slot, int target);
    void syncInvertBoxes();
    QImage buildCurrentPackedTexture() const;
    // 16 when they are asked for and the format of `path` holds them, else 8.
    int exportDepth(const QString &path) const;
    Packer::Remedies limitRemedies() const;
    // What an export to `path` writes: the packer's texture of the slots at exportDepth(),
    // refused over the packer's limits.
    Result packForExport(const QString &path, QImage *packed) const;
    // What the depth `path` was written at means, for the status bar and the confirmation.
    QStringList depthNotes(const QString &path) const;
    // The slots as the packer's document: images in memory, the output size, alpha, preset.
    PackRequest packDocument() const;

    bool chooseSourceImage(const QString &caption, QString &path, QImage &image);
    bool readSourceImage(const QString &path, QImage &image);
    Result decodeSourceImage(const QString &path, QImage *image);
    void warnIfNotSquare(const QImage &image);
    bool exceedsOutputSize(const QImage &image) const;
    void showLoadHint(const QImage &image, bool wholeTexture);
    void showMappingNote(const QString &path, const QImage &image);
    bool loadChannelFile(ChannelState &slot, const QString &path);
    void assignChannelTexture(ChannelState &slot, const QString &path, const QImage &image);
    bool reportFailure(const Result &result, const QString &title);
    Result writeExport(const QString &path, const QImage &packed);
    void exportPackedTexture();
    void overwritePackedTexture();

    ChannelControls controlsOf(TextureChannel channel) const;
    // "red", "green", "blue" or "alpha", as the status bar and tool tips name channels.
    QString channelName(TextureChannel channel) const;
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
    PreviewPicture previewPicture;
    GpuTextureMenu *gpuTexture = nullptr; // the preview menu's "GPU texture" choices
    EncodedPreview encodedPreview;

    friend class MainWindowInspector;
};
