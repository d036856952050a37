#include "app/MainWindow.h"

#include "base/ByteSize.h"
#include "base/MemoryBudget.h"
#include "base/Settings.h"

#include "about/PopupAbout.h"
#include "app/DropReport.h"
#include "app/EventFilter.h"
#include "app/FileDrops.h"
#include "app/FillValueDialog.h"
#include "app/FocusMark.h"
#include "app/GpuTextureMenu.h"
#include "app/InfoLine.h"
#include "app/LayoutHints.h"
#include "app/LayoutRelay.h"
#include "app/PresetFolder.h"
#include "app/ScreenFit.h"
#include "app/SourceChecks.h"
#include "app/StatusMessages.h"
#include "app/StyledMessage.h"
#include "app/WindowStyle.h"
#include "core/TextureProcessor.h"
#include "export/BusyCursor.h"
#include "forms/ui_MainWindow.h"
#include "imageio/ImageFormats.h"
#include "pack/DropLayout.h"
#include "pack/Packer.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QUndoStack>

#include <algorithm>
#include <utility>

namespace {

const char kSixteenBitsKey[] = "export/sixteenBitsPerChannel";
constexpr char kLayoutKey[] = "layout";
// Summaries and hints name files and what to change: they stay long enough to read.
constexpr int kSummaryTimeoutMs = 15000;
constexpr int kOutputSizes[] = {128, 256, 512, 1024, 2048, 4096};
constexpr int kDefaultOutputSizeIndex = 3;

qint64 fileSizeOnDisk(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // The artwork is registered before main by its own static initialiser; naming it
    // here keeps that object in any program that links the window's static library.
    Q_INIT_RESOURCE(resources);
    setWindowTitle(QStringLiteral("Vantrel"));
    resize(960, 720);
    ui->setupUi(this);
    // A label holding a pixmap would otherwise keep the layout at the pixmap's size,
    // so the preview could grow with the window but never shrink back.
    ui->img_MainPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    rows = std::make_unique<ChannelRows>(this, *ui);
    setupGpuTexture();
    exportFlow = std::make_unique<ExportFlow>(this, ui->statusBar, std::as_const(*this).channelSlots(), gpuTexture);
    sourceChecks = std::make_unique<SourceChecks>(this, ui->statusBar,
                                                  [this] { return QSize(outputWidth, outputHeight); });
    infoLine = std::make_unique<InfoLine>(this, ui->lbl_texInfo);
    setupOutputSizes();
    initializeChannels();
    setupConnections();
    ui->btn_overwrite->setEnabled(false);
    ui->btn_overwrite->setStyleSheet(WindowStyle::overwriteButton());
    ui->statusBar->setStyleSheet(WindowStyle::statusBar());
    new StatusMessages(ui->statusBar);
    ScreenFit::apply(*this, *ui);
    setupShortcuts();
    setupTabOrder();
    FocusMark::attachToControls(ui->centralwidget);
    FocusMark::attach(ui->f_PreviewPanel);
    setupDrops();
    loadUserPresets();
    setupPreviewPanel();
    const QString remembered = Settings::value(QLatin1String(kLayoutKey)).toString();
    layoutName = presetLibrary.find(remembered) ? remembered : QString();
    showLayout();
    textureInfo_update();
    updatePreview();
    setupUndo();
    WindowStyle::readableToolTips(this);
}

MainWindow::~MainWindow()
{
    // The filters call into this window: they go before its widgets send their last events.
    qDeleteAll(findChildren<EventFilter *>(QString(), Qt::FindDirectChildrenOnly));
    delete ui;
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updatePreview();
}

// ---------------------------------------------------------------------------
// Wiring

void MainWindow::initializeChannels()
{
    ui->f_AlphaChannel->hide();
    for (ChannelState *slot : channelSlots()) {
        slot->sourceChannel = slot->channel;
        slot->inverted = false;
        slot->isolated = false;
        slot->previewVisible = true;
        slot->fromPackedTexture = false;
    }
    rows->fillControls();
    helperUpdateAllThumbnails();
}

void MainWindow::setupConnections()
{
    connect(ui->btn_StartFromImg, &QPushButton::clicked, this, [this] {
        loadChannelsFromTexture();
        const BusyCursor busy;
        helperUpdateAllThumbnails();
        updatePreview();
        recordEdit(tr("Start from packed texture"));
    });
    const ChannelRows::Handlers handlers = rowHandlers();
    rows->connect(redChannel, handlers);
    rows->connect(greenChannel, handlers);
    rows->connect(blueChannel, handlers);
    connect(ui->tggle_useAlpha, &QCheckBox::toggled, this, [this](bool checked) {
        const BusyCursor busy;
        ui->f_AlphaChannel->setVisible(checked);
        textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
        recordEdit(checked ? tr("Use alpha") : tr("No alpha"));
    });
    rows->connect(alphaChannel, handlers);
    connectOutputSize(ui->cb_OutputSize_width, outputWidth);
    connectOutputSize(ui->cb_OutputSize_height, outputHeight);
    connect(ui->btn_Export, &QPushButton::clicked, this, [this] { exportPackedTexture(); });
    connect(ui->btn_overwrite, &QPushButton::clicked, this, [this] { overwritePackedTexture(); });
    connect(ui->btn_About, &QPushButton::clicked, this, [this] {
        PopupAbout about(this);
        about.exec();
    });
    // The splitter resizes the preview without resizing the window: follow the label itself.
    ui->img_MainPreview->installEventFilter(new EventFilter(
        [this](QObject *, QEvent *event) {
            if (event->type() == QEvent::Resize && previewPanel)
                previewPanel->refit();
            return false;
        },
        this));
}

// What each row's widgets do to its slot, and what the window shows again afterwards.
ChannelRows::Handlers MainWindow::rowHandlers()
{
    ChannelRows::Handlers handlers;
    handlers.load = [this](ChannelState &slot) {
        loadChannelTexture(slot);
        const BusyCursor busy;
        updateChannelThumbnail(slot, rows->controlsOf(slot.channel).thumbnail);
        updatePreview();
        recordEdit(tr("Load %1").arg(ChannelRows::channelName(slot.channel)));
    };
    handlers.remove = [this](ChannelState &slot) {
        const BusyCursor busy;
        removeChannelTexture(slot);
        updateChannelThumbnail(slot, rows->controlsOf(slot.channel).thumbnail);
        updatePreview();
        recordEdit(tr("Remove %1").arg(ChannelRows::channelName(slot.channel)));
    };
    handlers.fill = [this](ChannelState &slot) {
        fillChannelTexture(slot);
        const BusyCursor busy;
        updateChannelThumbnail(slot, rows->controlsOf(slot.channel).thumbnail);
        updatePreview();
        recordEdit(tr("Fill %1").arg(ChannelRows::channelName(slot.channel)));
    };
    handlers.invert = [this](ChannelState &slot, bool checked) {
        const BusyCursor busy;
        slot.inverted = checked;
        textureInfo_markExportOutdated();
        textureInfo_update();
        updateChannelThumbnail(slot, rows->controlsOf(slot.channel).thumbnail);
        updatePreview();
        recordEdit(tr("Invert %1").arg(ChannelRows::channelName(slot.channel)));
    };
    handlers.isolate = [this](ChannelState &slot, bool checked) {
        const BusyCursor busy;
        setIsolatedChannel(slot.channel, checked);
    };
    handlers.showInPreview = [this](ChannelState &slot, bool checked) {
        const BusyCursor busy;
        slot.previewVisible = checked;
        updatePreview();
    };
    handlers.swap = [this](ChannelState &slot, int target) {
        const BusyCursor busy;
        repaintClosedPopup();
        swapChannel(slot, target);
        rows->showInverted(std::as_const(*this).channelSlots());
        helperUpdateAllThumbnails();
        textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
        recordEdit(tr("Swap %1").arg(ChannelRows::channelName(slot.channel)));
    };
    return handlers;
}

// The list that chose the size has closed: the window repaints where it was before the long
// work starts, instead of showing a stale list until the work ends. Input waits meanwhile.
void MainWindow::repaintClosedPopup()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::connectOutputSize(QComboBox *box, int &dimension)
{
    connect(box, &QComboBox::activated, this, [this, box, &dimension] {
        const BusyCursor busy;
        repaintClosedPopup();
        dimension = box->currentData(Qt::UserRole).toInt();
        textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
        recordEdit(tr("Output size"));
    });
}

void MainWindow::setupShortcuts()
{
    rows->setupShortcuts();
    ui->btn_Export->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    ui->btn_Export->setToolTip(
        tr("Export the packed texture (%1)").arg(ui->btn_Export->shortcut().toString(QKeySequence::NativeText)));
    // Works only while Overwrite is enabled; its tool tip stays the last export's path.
    ui->btn_overwrite->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
}

// Tab walks the options panel top to bottom, row by row, then the preview and its toggles.
void MainWindow::setupTabOrder()
{
    QList<QWidget *> order{ui->btn_StartFromImg};
    for (TextureChannel channel : ChannelRows::kChannels) {
        if (channel == TextureChannel::Alpha)
            order.append(ui->tggle_useAlpha);
        const ChannelRows::Controls controls = rows->controlsOf(channel);
        order += {controls.load, controls.remove, controls.isolate, controls.invert, controls.swap};
    }
    order += {ui->cb_OutputSize_width, ui->cb_OutputSize_height, ui->btn_overwrite, ui->btn_Export, ui->btn_About,
              ui->f_PreviewPanel};
    for (TextureChannel channel : ChannelRows::kChannels)
        order.append(rows->controlsOf(channel).previewToggle);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Files dropped on a channel's frame load into that slot; files dropped on the preview go
// to the slots their names speak of. The window itself takes no drops.
void MainWindow::setupDrops()
{
    for (ChannelState *slot : channelSlots())
        FileDrops::accept(rows->controlsOf(slot->channel).frame, this,
                          [this, slot](const QStringList &files) { dropOnSlot(*slot, files); });
    FileDrops::accept(ui->f_PreviewPanel, this, [this](const QStringList &files) { dropOnPreview(files); });
}

// Exactly what the slot's Load button does, with the dropped file for the chosen one.
void MainWindow::dropOnSlot(ChannelState &slot, const QStringList &files)
{
    if (loadChannelFile(slot, files.constFirst()))
        sourceChecks->showLoadHint(slot.image, false, useAlpha());
    const BusyCursor busy;
    updateChannelThumbnail(slot, rows->controlsOf(slot.channel).thumbnail);
    updatePreview();
    recordEdit(tr("Drop on %1").arg(ChannelRows::channelName(slot.channel)));
}

// Files dropped on the preview go to the slots the chosen layout gives their roles; with a
// preset, the preset lays them out as the command line's --preset does: stand-ins inverted,
// its defaults in the slots no file went to, whatever those held before.
void MainWindow::dropOnPreview(const QStringList &files)
{
    const Preset *preset = layoutPreset();
    const DropLayout::Placement placement = DropLayout::place(files, preset);
    DropReport report;
    std::array<DropLayout::Drop, 4> loaded;
    std::array<SlotSource, 4> sources;
    for (const DropLayout::Drop &drop : placement.drops) {
        const QString name = QFileInfo(drop.file).fileName();
        QImage image;
        if (const Result read = SourceChecks::decode(drop.file, &image); !read) {
            report.addRefused(name, read.reason());
            continue;
        }
        sourceChecks->warnIfNotSquare(image);
        const size_t channel = size_t(drop.channel);
        loaded[channel] = drop;
        sources[channel] = SlotSource();
        sources[channel].file = drop.file;
        sources[channel].image = image;
        report.addPlaced(name, TextureChannel(drop.channel));
        if (sourceChecks->exceedsOutput(image))
            report.addLarger(name);
    }
    if (placement.useAlpha || preset) {
        const QScopedValueRollback partOfTheDrop(quietEdits, true);
        ui->tggle_useAlpha->setChecked(placement.useAlpha);
    }
    if (preset) {
        layOutPreset(*preset, loaded, sources);
    } else {
        for (size_t channel = 0; channel < sources.size(); ++channel) {
            if (!sources[channel].isEmpty())
                setSlotSource(*channelSlots()[channel], sources[channel], loaded[channel].inverted);
        }
    }
    rows->showInverted(std::as_const(*this).channelSlots());
    textureInfo_markExportOutdated();
    textureInfo_update();
    {
        const BusyCursor busy;
        helperUpdateAllThumbnails();
        updatePreview();
    }
    recordEdit(tr("Drop"));
    ui->statusBar->showMessage(report.summary(placement.left, QSize(outputWidth, outputHeight)), kSummaryTimeoutMs);
    if (report.anyRefused())
        helperShowStyledMessage(QMessageBox::Warning, tr("Invalid image"), report.refusalText(), report.refusalDetails());
}

// The preset's layout of the loaded maps, through Preset::assign as every front end lays a
// preset out. A channel that needs a map and got none keeps what it held.
void MainWindow::layOutPreset(const Preset &preset, const std::array<DropLayout::Drop, 4> &loaded,
                              const std::array<SlotSource, 4> &sources)
{
    QHash<QString, SlotSource> maps;
    std::array<bool, 4> kept = {};
    for (size_t index = 0; index < (preset.useAlpha ? 4u : 3u); ++index) {
        const PresetChannel &channel = preset.channels[index];
        if (!sources[index].isEmpty()) {
            maps.insert(loaded[index].role, sources[index]);
        } else if (channel.fill < 0) {
            maps.insert(channel.role, SlotSource());
            kept[index] = true;
        }
    }
    PackRequest document;
    if (const Result laid = preset.assign(maps, &document); !laid) {
        helperShowStyledMessage(QMessageBox::Warning, tr("Layout"), tr("The dropped files could not be laid out."),
                                laid.reason());
        return;
    }
    for (size_t index = 0; index < (preset.useAlpha ? 4u : 3u); ++index) {
        if (!kept[index])
            setSlotSource(*channelSlots()[index], document.sources[index], document.inverted[index]);
    }
}

// Puts one source of a pack document in a slot: a map read into memory (the last loaded
// source then), or a constant at the 8 bits the window's slots hold.
void MainWindow::setSlotSource(ChannelState &slot, const SlotSource &source, bool inverted)
{
    ChannelState content(slot.channel);
    source.fillSlot(&content, QImage(), 8);
    content.inverted = inverted;
    helperCopyChannelData(content, slot);
    textureInfo_markExportOutdated();
    if (source.isInMemory()) {
        sourceImage = source.image;
        sourceFilePath = source.file;
        sourceChecks->showMappingNote(source.file, source.image);
    }
    textureInfo_update();
}

// The user's presets, read again as their folder changes; a layout whose file went away
// leaves the layout by file name in force.
void MainWindow::loadUserPresets()
{
    auto *folder = new PresetFolder(this);
    const auto take = [this, folder] {
        presetLibrary = folder->library();
        unusablePresets = folder->unusable();
    };
    take();
    connect(folder, &PresetFolder::changed, this, [this, take] {
        take();
        showLayout();
    });
}

// The layout in force, where the slots are: each empty thumbnail names what the layout puts
// there, and the status bar names the layout.
void MainWindow::showLayout()
{
    auto *label = ui->statusBar->findChild<QLabel *>(QStringLiteral("lbl_layout"));
    if (!label) {
        label = new QLabel(ui->statusBar);
        label->setObjectName(QStringLiteral("lbl_layout"));
        // The bar's colours name the bar alone; its labels would take the toolkit's dark text.
        label->setStyleSheet(WindowStyle::statusLabel());
        ui->statusBar->addPermanentWidget(label);
    }
    label->setText(LayoutHints::statusText(layoutPreset()));
    label->setToolTip(LayoutHints::channelList(layoutPreset()));
    helperUpdateAllThumbnails();
}

// "Export 16 bits per channel", offered in the preview's menu and kept in the settings.
QAction *MainWindow::setupSixteenBits()
{
    auto *sixteenBits = new QAction(tr("Export 16 bits per channel"), ui->f_PreviewPanel);
    sixteenBits->setObjectName(QStringLiteral("action_exportSixteenBits"));
    sixteenBits->setCheckable(true);
    exportSixteenBits = Settings::value(QLatin1String(kSixteenBitsKey)).toBool();
    sixteenBits->setChecked(exportSixteenBits);
    connect(sixteenBits, &QAction::toggled, this, [this](bool checked) {
        exportSixteenBits = checked;
        Settings::setValue(QLatin1String(kSixteenBitsKey), checked);
        textureInfo_markExportOutdated();
        textureInfo_update();
        recordEdit(checked ? tr("Export 16 bits") : tr("Export 8 bits"));
    });
    sixteenBitsAction = sixteenBits;
    return sixteenBits;
}

// The preview menu's "GPU texture" choices: a change shows in the preview and the information
// line, and leaves a .dds or .ktx2 export outdated.
void MainWindow::setupGpuTexture()
{
    gpuTexture = new GpuTextureMenu(this);
    connect(gpuTexture, &GpuTextureMenu::optionsChanged, this, [this] {
        if (ImageFormats::isGpuTexture(lastExportPath))
            textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
        recordEdit(tr("GPU texture choice"));
    });
    connect(gpuTexture, &GpuTextureMenu::previewToggled, this, [this] {
        textureInfo_update();
        updatePreview();
    });
}

void MainWindow::setupPreviewPanel()
{
    const PreviewPanel::Layouts layouts = {&presetLibrary, &unusablePresets, &layoutName,
                                           [this](const QString &name) { chooseLayout(name); }};
    previewPanel = std::make_unique<PreviewPanel>(this, ui->f_PreviewPanel, ui->img_MainPreview, layouts,
                                                  setupSixteenBits(), gpuTexture);
}

void MainWindow::chooseLayout(const QString &presetName)
{
    const Preset *previous = layoutPreset();
    const QString previousName = layoutName;
    layoutName = presetLibrary.find(presetName) ? presetName : QString();
    bool relaid = false;
    {
        const QScopedValueRollback partOfTheLayout(quietEdits, true);
        relaid = relayLoadedMaps(previous);
    }
    if (!relaid) {
        layoutName = previousName;
        return;
    }
    Settings::setValue(QLatin1String(kLayoutKey), layoutName);
    // Maps laid out again leave the drop's summary, which names the layout's slots.
    if (LayoutRelay::loadedFiles(std::as_const(*this).channelSlots()).isEmpty())
        ui->statusBar->showMessage(layoutName.isEmpty() ? tr("Layout: by file name") : tr("Layout: %1").arg(layoutName));
    showLayout();
    recordEdit(tr("Layout"));
}

// The maps loaded from files go where the new layout puts them, as a drop of the same files
// would; slots changed by hand since are lost that way, so the user is asked first. False if
// the user keeps the slots, and with them the layout that laid them out.
bool MainWindow::relayLoadedMaps(const Preset *previous)
{
    const LayoutRelay::Slots held = std::as_const(*this).channelSlots();
    const QStringList files = LayoutRelay::loadedFiles(held);
    if (files.isEmpty())
        return true;
    if (!LayoutRelay::asDropped(held, files, previous)) {
        QMessageBox box(QMessageBox::Question, tr("Change layout"),
                        tr("Lay the loaded maps out again by the new layout?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(tr("Slots were changed by hand (inverted, swapped, filled or loaded into a chosen "
                                  "slot); laying the maps out again undoes that."));
        box.setStyleSheet(WindowStyle::messageBox());
        if (box.exec() != QMessageBox::Yes)
            return false;
    }
    for (ChannelState *slot : channelSlots()) {
        slot->image = QImage();
        slot->filePath.clear();
        slot->hasTexture = false;
        slot->inverted = false;
        slot->sourceChannel = TextureChannel::Red;
    }
    dropOnPreview(files);
    return true;
}

const Preset *MainWindow::layoutPreset() const
{
    return presetLibrary.find(layoutName);
}

std::array<ChannelState *, 4> MainWindow::channelSlots()
{
    return {&redChannel, &greenChannel, &blueChannel, &alphaChannel};
}

std::array<const ChannelState *, 4> MainWindow::channelSlots() const
{
    return {&redChannel, &greenChannel, &blueChannel, &alphaChannel};
}

bool MainWindow::useAlpha() const
{
    return ui->tggle_useAlpha->isChecked();
}

// ---------------------------------------------------------------------------
// Output size and texture information

void MainWindow::setupOutputSizes()
{
    const std::pair<QComboBox *, int *> boxes[] = {{ui->cb_OutputSize_width, &outputWidth},
                                                   {ui->cb_OutputSize_height, &outputHeight}};
    for (const auto &[box, dimension] : boxes) {
        box->clear();
        for (int side : kOutputSizes)
            box->addItem(QString::number(side), side);
        box->setCurrentIndex(kDefaultOutputSizeIndex);
        *dimension = kOutputSizes[kDefaultOutputSizeIndex];
    }
}

void MainWindow::textureInfo_update()
{
    const QString format = gpuTexture->previewEncoded()
                               ? gpuTexture->formatText(QSize(outputWidth, outputHeight), exportSixteenBits ? 16 : 8,
                                                        lastExportPath)
                           : exportSixteenBits ? (useAlpha() ? tr("RGBA16") : tr("RGB16"))
                                             : (useAlpha() ? tr("RGBA8") : tr("RGB8"));
    const int bytesPerPixel = (useAlpha() ? 4 : 3) * (exportSixteenBits ? 2 : 1);
    QString exportText = tr("Not exported yet");
    if (!lastExportPath.isEmpty()) {
        const QString state = lastExportCurrent ? tr("Current") : tr("Outdated");
        exportText = tr("%1 (%2)").arg(textureInfo_formatByteSize(fileSizeOnDisk(lastExportPath))).arg(state);
    }
    const QString uncompressed = ByteSize::megabyteFigure(
        MemoryBudget::imageBytes(QSize(outputWidth, outputHeight), bytesPerPixel));
    QString text;
    if (sourceImage.isNull()) {
        text = tr("No source texture loaded\nOutput: %1 x %2 | Format: %3 | Uncompressed: %4 MB\nLast export: %5")
                   .arg(outputWidth)
                   .arg(outputHeight)
                   .arg(format)
                   .arg(uncompressed)
                   .arg(exportText);
    } else {
        text = tr("Source: %1 x %2 | Source disk: %3\nOutput: %4 x %5 | Format: %6 | Uncompressed: %7 MB\n"
                  "Last export: %8")
                   .arg(sourceImage.width())
                   .arg(sourceImage.height())
                   .arg(textureInfo_formatByteSize(fileSizeOnDisk(sourceFilePath)))
                   .arg(outputWidth)
                   .arg(outputHeight)
                   .arg(format)
                   .arg(uncompressed)
                   .arg(exportText);
    }
    infoLine->setText(text);
}

QString MainWindow::textureInfo_formatByteSize(qint64 bytes) const
{
    return ByteSize::fileSize(bytes);
}

void MainWindow::textureInfo_markExportOutdated()
{
    if (!lastExportPath.isEmpty())
        lastExportCurrent = false;
}

// ---------------------------------------------------------------------------
// Preview, isolation and thumbnails

// The picture is the packed (or isolated) texture at the output size, hidden channels at
// their empty fill, scaled into the label; only what changed since the last call is redone.
void MainWindow::updatePreview()
{
    if (!previewPanel)
        return;
    if (!anyTexture()) {
        previewPanel->showNothingLoaded();
        return;
    }
    PreviewPicture::Content content;
    content.planes = textureCache.planes(std::as_const(*this).channelSlots(), QSize(outputWidth, outputHeight));
    for (const ChannelState *slot : channelSlots())
        content.visible[size_t(slot->channel)] = slot->previewVisible;
    const ChannelState *isolated = isolatedChannel();
    content.isolated = isolated ? int(isolated->channel) : -1;
    content.useAlpha = useAlpha();
    if (gpuTexture->previewEncoded())
        return previewPanel->showEncoded(buildCurrentPackedTexture(), gpuTexture->options(), content.isolated,
                                         content.visible);
    previewPanel->show(content);
}

bool MainWindow::anyTexture() const
{
    const auto all = channelSlots();
    return std::any_of(all.begin(), all.end(), [](const ChannelState *s) { return s->hasTexture; });
}

void MainWindow::setIsolatedChannel(TextureChannel channel, bool isolated)
{
    for (ChannelState *slot : channelSlots())
        slot->isolated = isolated && slot->channel == channel;
    rows->showIsolated(std::as_const(*this).channelSlots(), isolatedChannel() == nullptr);
    updatePreview();
}

const ChannelState *MainWindow::isolatedChannel() const
{
    for (const ChannelState *slot : channelSlots()) {
        if (slot->isolated)
            return slot;
    }
    return nullptr;
}

void MainWindow::updateChannelThumbnail(const ChannelState &slot, QLabel *label)
{
    if (!label)
        return;
    const int channel = int(slot.channel);
    const QImage &plane = textureCache.thumbnail(slot);
    label->setPixmap(QPixmap::fromImage(
        slot.hasTexture ? plane : LayoutHints::emptyThumbnail(plane, LayoutHints::thumbnailWord(layoutPreset(), channel))));
    label->setAlignment(Qt::AlignCenter);
    const QString hint = LayoutHints::slotHint(layoutPreset(), channel);
    label->setToolTip(slot.filePath.isEmpty() ? hint : QFileInfo(slot.filePath).fileName() + QLatin1Char('\n') + hint);
}

void MainWindow::helperUpdateAllThumbnails()
{
    for (const ChannelState *slot : channelSlots())
        updateChannelThumbnail(*slot, rows->controlsOf(slot->channel).thumbnail);
}

// ---------------------------------------------------------------------------
// Channel editing

void MainWindow::loadChannelTexture(ChannelState &slot)
{
    QString path;
    QImage image;
    if (!sourceChecks->choose(tr("Load channel texture"), path, image))
        return;
    assignChannelTexture(slot, path, image);
    sourceChecks->showLoadHint(image, false, useAlpha());
}

bool MainWindow::loadChannelFile(ChannelState &slot, const QString &path)
{
    QImage image;
    if (!sourceChecks->read(path, image))
        return false;
    assignChannelTexture(slot, path, image);
    return true;
}

void MainWindow::assignChannelTexture(ChannelState &slot, const QString &path, const QImage &image)
{
    SlotSource source;
    source.file = path;
    source.image = image;
    setSlotSource(slot, source, slot.inverted);
}

// A slot filled with one value holds a one-pixel image and no file; it packs, previews
// and swaps as any other slot.
void MainWindow::fillChannelTexture(ChannelState &slot)
{
    const bool filled = slot.hasTexture && slot.filePath.isEmpty();
    FillValueDialog dialog(filled ? qGray(slot.image.pixel(0, 0)) : 0, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SlotSource flat;
    flat.setConstant(dialog.value());
    setSlotSource(slot, flat, slot.inverted);
    ui->statusBar->showMessage(tr("Filled %1 with %2").arg(ChannelRows::channelName(slot.channel)).arg(dialog.value()),
                               kSummaryTimeoutMs);
}

void MainWindow::loadChannelsFromTexture()
{
    QString path;
    QImage image;
    if (!sourceChecks->choose(tr("Load RGBA texture"), path, image))
        return;
    for (ChannelState *slot : channelSlots()) {
        slot->image = image;
        slot->filePath = path;
        slot->hasTexture = true;
        slot->fromPackedTexture = true;
        slot->sourceChannel = slot->channel;
    }
    textureInfo_markExportOutdated();
    sourceImage = image;
    sourceFilePath = path;
    textureInfo_update();
    sourceChecks->showLoadHint(image, true, useAlpha());
    sourceChecks->showMappingNote(path, image);
}

void MainWindow::removeChannelTexture(ChannelState &slot)
{
    slot.image = QImage();
    slot.filePath.clear();
    slot.hasTexture = false;
    textureInfo_markExportOutdated();
    textureInfo_update();
    updatePreview();
}

void MainWindow::swapChannel(ChannelState &slot, int target)
{
    const auto all = channelSlots();
    if (target < 1 || target > int(all.size()))
        return;
    ChannelState &other = *all[target - 1];
    ChannelState saved = other;
    helperCopyChannelData(slot, other);
    helperCopyChannelData(saved, slot);
}

void MainWindow::helperCopyChannelData(ChannelState &from, ChannelState &to)
{
    to.image = from.image;
    to.filePath = from.filePath;
    to.hasTexture = from.hasTexture;
    to.fromPackedTexture = from.fromPackedTexture;
    to.sourceChannel = from.sourceChannel;
    to.inverted = from.inverted;
}

PackRequest MainWindow::packDocument() const
{
    PackRequest document;
    for (const ChannelState *slot : channelSlots()) {
        const size_t index = size_t(slot->channel);
        document.inverted[index] = slot->inverted;
        document.sources[index] = SlotSource::of(*slot);
    }
    document.useAlpha = useAlpha();
    document.size = QSize(outputWidth, outputHeight);
    document.output = lastExportPath;
    document.preset = layoutName;
    return document;
}

// The preview's view of the slots; the tests hold it equal to the packer's texture.
QImage MainWindow::buildCurrentPackedTexture() const
{
    return textureCache.packedTexture(channelSlots(), QSize(outputWidth, outputHeight), useAlpha());
}

void MainWindow::helperShowStyledMessage(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    StyledMessage::show(this, icon, title, text);
}

void MainWindow::helperShowStyledMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                         const QString &informativeText)
{
    StyledMessage::show(this, icon, title, text, informativeText);
}

// ---------------------------------------------------------------------------
// Export and overwrite

void MainWindow::exportPackedTexture()
{
    const QString path = exportFlow->exportNew(packDocument(), exportSixteenBits);
    if (path.isEmpty())
        return;
    lastExportPath = path;
    lastExportCurrent = true;
    exportedDocument = document();
    ui->btn_overwrite->setEnabled(true);
    ui->btn_overwrite->setToolTip(lastExportPath);
    textureInfo_update();
    exportFlow->announceExport(lastExportPath, exportSixteenBits);
}

void MainWindow::overwritePackedTexture()
{
    if (!exportFlow->overwrite(packDocument(), exportSixteenBits))
        return;
    lastExportCurrent = true;
    exportedDocument = document();
    textureInfo_update();
    exportFlow->announceOverwrite(lastExportPath, exportSixteenBits);
}

// ---------------------------------------------------------------------------
// Undo and redo

void MainWindow::setupUndo()
{
    undoStack = new QUndoStack(this);
    shownDocument = document();
    QAction *undo = undoStack->createUndoAction(this, tr("Undo"));
    undo->setObjectName(QStringLiteral("action_undo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction *redo = undoStack->createRedoAction(this, tr("Redo"));
    redo->setObjectName(QStringLiteral("action_redo"));
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    addActions({undo, redo});
    previewPanel->setEditActions(undo, redo);
}

WindowDocument MainWindow::document() const
{
    WindowDocument current;
    for (const ChannelState *slot : channelSlots())
        current.channels[size_t(slot->channel)] = *slot;
    current.size = QSize(outputWidth, outputHeight);
    current.useAlpha = useAlpha();
    current.sixteenBits = exportSixteenBits;
    current.layout = layoutName;
    current.gpu = gpuTexture->options();
    current.source = sourceImage;
    current.sourcePath = sourceFilePath;
    return current;
}

// An edit just made, if it changed the document: one step, from the document as the views
// showed it before.
void MainWindow::recordEdit(const QString &text)
{
    if (quietEdits || !undoStack)
        return;
    WindowDocument after = document();
    if (after == shownDocument)
        return;
    WindowDocument before = std::exchange(shownDocument, after);
    undoStack->push(new DocumentEdit(text, std::move(before), std::move(after),
                                     [this](const WindowDocument &taken) { applyDocument(taken); }));
}

// Whether the last export's file holds `taken`: a file other than .dds and .ktx2 holds no GPU
// texture choice.
bool MainWindow::writesAsExported(const WindowDocument &taken) const
{
    WindowDocument written = taken;
    if (!ImageFormats::isGpuTexture(lastExportPath))
        written.gpu = exportedDocument.gpu;
    return written == exportedDocument;
}

// Takes `taken` in and brings every view up to date with it, the widgets' own signals held
// back; the export is current again where the document is what it wrote.
void MainWindow::applyDocument(const WindowDocument &taken)
{
    const BusyCursor busy;
    const QScopedValueRollback undoing(quietEdits, true);
    for (ChannelState *slot : channelSlots()) {
        ChannelState content = taken.channels[size_t(slot->channel)];
        helperCopyChannelData(content, *slot);
    }
    outputWidth = taken.size.width();
    outputHeight = taken.size.height();
    for (const auto &[box, side] : {std::pair{ui->cb_OutputSize_width, outputWidth},
                                   std::pair{ui->cb_OutputSize_height, outputHeight}}) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(box->findData(side));
    }
    {
        const QSignalBlocker blocker(ui->tggle_useAlpha);
        ui->tggle_useAlpha->setChecked(taken.useAlpha);
        ui->f_AlphaChannel->setVisible(taken.useAlpha);
    }
    exportSixteenBits = taken.sixteenBits;
    Settings::setValue(QLatin1String(kSixteenBitsKey), exportSixteenBits);
    {
        const QSignalBlocker blocker(sixteenBitsAction);
        sixteenBitsAction->setChecked(exportSixteenBits);
    }
    layoutName = taken.layout;
    Settings::setValue(QLatin1String(kLayoutKey), layoutName);
    gpuTexture->setOptions(taken.gpu);
    sourceImage = taken.source;
    sourceFilePath = taken.sourcePath;
    shownDocument = taken;
    lastExportCurrent = !lastExportPath.isEmpty() && writesAsExported(taken);
    rows->showInverted(std::as_const(*this).channelSlots());
    showLayout();
    textureInfo_update();
    updatePreview();
}
