#include "app/MainWindow.h"

#include "base/ByteSize.h"
#include "base/Palette.h"
#include "base/Settings.h"

#include "export/BusyCursor.h"
#include "app/CheckBoxStyle.h"
#include "app/EventFilter.h"
#include "export/ExportService.h"
#include "export/FileDialogs.h"
#include "app/FillValueDialog.h"
#include "app/FocusMark.h"
#include "app/GpuTextureMenu.h"
#include "app/LayoutHints.h"
#include "app/LayoutRelay.h"
#include "app/PresetFolder.h"
#include "app/StatusMessages.h"
#include "pack/DropLayout.h"
#include "pack/Packer.h"
#include "about/PopupAbout.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/InputFormats.h"
#include "pack/SourceLoader.h"
#include "core/TextureProcessor.h"
#include "forms/ui_MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QActionGroup>
#include <QDir>
#include <QSignalBlocker>

#include <algorithm>
#include <functional>
#include <utility>
#include <QFileInfo>
#include <QPixmap>

namespace {

constexpr int kStatusTimeoutMs = 3000;
const char kSixteenBitsKey[] = "export/sixteenBitsPerChannel";
constexpr char kLayoutKey[] = "layout";
// Summaries and hints name files and what to change: they stay long enough to read.
constexpr int kSummaryTimeoutMs = 15000;
constexpr int kOutputSizes[] = {128, 256, 512, 1024, 2048, 4096};
constexpr int kDefaultOutputSizeIndex = 3;
constexpr TextureChannel kChannels[] = {TextureChannel::Red, TextureChannel::Green, TextureChannel::Blue,
                                        TextureChannel::Alpha};

// The code's style sheets, in the colours of the palette.
const char kOverwriteStyle[] =
    "QPushButton { background-color: @buttonBright; color: @textDark; }"
    "QPushButton:disabled { background-color: @buttonDisabled; color: @textOnDisabledButton; }";
// Past this many entries a menu of presets holds submenus of consecutive presets instead.
constexpr qsizetype kLayoutsPerMenu = 25;

// Adds `names` to `menu` with `add`, in submenus named by their first and last name, nested
// as deep as it takes to keep every menu to kLayoutsPerMenu entries.
void addLayoutsGrouped(QMenu *menu, const QStringList &names, const std::function<void(QMenu *, const QString &)> &add)
{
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

const char kMenuStyle[] =
    "QMenu { background-color: @panel; color: @text; border: 1px solid @border; }"
    "QMenu::item { padding: 4px 20px; }"
    "QMenu::item:selected { background-color: @hover; }";
const char kScrollBarStyle[] =
    "QScrollBar { background-color: @panel; }"
    "QScrollBar::handle { background-color: @handle; border-radius: 3px; min-width: 30px; min-height: 30px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";
const char kStatusBarStyle[] = "QStatusBar { color: @text; background-color: @ground; }";
const char kStatusLabelStyle[] = "QLabel { color: @text; padding: 0px 6px; }";
const char kMessageBoxStyle[] =
    "QMessageBox { background-color: @ground; }"
    "QLabel { color: @text; }"
    "QPushButton {  color: @text;  background-color: @button;  "
    "border: 1px solid @border;  padding: 5px 12px;}"
    "QPushButton:hover { background-color: @hover; }";

qint64 fileSizeOnDisk(const QString &path)
{
    return QFileInfo(path).size();
}

// The menu key (which the window system reports as a keyboard context menu) or Shift+F10.
bool isKeyboardMenuRequest(const QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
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
    setupOutputSizes();
    initializeChannels();
    setupConnections();
    ui->btn_overwrite->setEnabled(false);
    ui->btn_overwrite->setStyleSheet(Palette::styleSheet(kOverwriteStyle));
    ui->statusBar->setStyleSheet(Palette::styleSheet(kStatusBarStyle));
    new StatusMessages(ui->statusBar);
    fitToFonts();
    letPreviewGrow();
    fitToScreen();
    showUncheckedBoxes();
    setupShortcuts();
    setupTabOrder();
    FocusMark::attachToControls(ui->centralwidget);
    FocusMark::attach(ui->f_PreviewPanel);
    setupDrops();
    loadUserPresets();
    setupPreviewMenu();
    const QString remembered = Settings::value(QLatin1String(kLayoutKey)).toString();
    layoutName = presetLibrary.find(remembered) ? remembered : QString();
    showLayout();
    textureInfo_update();
    updatePreview();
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
    const QString targetNames[] = {tr("Swap To Red"), tr("Swap To Green"), tr("Swap To Blue"), tr("Swap To Alpha")};
    for (TextureChannel channel : kChannels) {
        QComboBox *box = controlsOf(channel).swap;
        box->setPlaceholderText(tr("Swap channel"));
        box->addItem(tr("None"), 0);
        for (TextureChannel target : kChannels) {
            if (target != channel)
                box->addItem(targetNames[static_cast<int>(target)], swapTargetCode(target));
        }
    }
    for (TextureChannel channel : kChannels)
        controlsOf(channel).previewToggle->setChecked(true);
    helperUpdateAllThumbnails();
}

void MainWindow::setupConnections()
{
    connect(ui->btn_StartFromImg, &QPushButton::clicked, this, [this] {
        loadChannelsFromTexture();
        const BusyCursor busy;
        helperUpdateAllThumbnails();
        updatePreview();
    });
    connectChannelControls(redChannel);
    connectChannelControls(greenChannel);
    connectChannelControls(blueChannel);
    connect(ui->tggle_useAlpha, &QCheckBox::toggled, this, [this](bool checked) {
        const BusyCursor busy;
        ui->f_AlphaChannel->setVisible(checked);
        textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
    });
    connectChannelControls(alphaChannel);
    connectOutputSize(ui->cb_OutputSize_width, outputWidth);
    connectOutputSize(ui->cb_OutputSize_height, outputHeight);
    connect(ui->btn_Export, &QPushButton::clicked, this, [this] { exportPackedTexture(); });
    connect(ui->btn_overwrite, &QPushButton::clicked, this, [this] { overwritePackedTexture(); });
    connect(ui->btn_About, &QPushButton::clicked, this, [this] {
        PopupAbout about(this);
        about.exec();
    });
    for (ChannelState *slot : channelSlots())
        connectPreviewToggle(*slot);
    // The splitter resizes the preview without resizing the window: follow the label itself.
    ui->img_MainPreview->installEventFilter(new EventFilter(
        [this](QObject *, QEvent *event) {
            if (event->type() == QEvent::Resize)
                refitPreview();
            return false;
        },
        this));
}

void MainWindow::connectChannelControls(ChannelState &slot)
{
    const ChannelControls controls = controlsOf(slot.channel);
    QLabel *label = controls.thumbnail;
    connect(controls.load, &QPushButton::clicked, this, [this, &slot, label] {
        loadChannelTexture(slot);
        const BusyCursor busy;
        updateChannelThumbnail(slot, label);
        updatePreview();
    });
    connect(controls.remove, &QPushButton::clicked, this, [this, &slot, label] {
        const BusyCursor busy;
        removeChannelTexture(slot);
        updateChannelThumbnail(slot, label);
        updatePreview();
    });
    connect(controls.invert, &QCheckBox::toggled, this, [this, &slot, label](bool checked) {
        const BusyCursor busy;
        slot.inverted = checked;
        textureInfo_markExportOutdated();
        textureInfo_update();
        updateChannelThumbnail(slot, label);
        updatePreview();
    });
    connect(controls.isolate, &QCheckBox::toggled, this,
            [this, &slot](bool checked) {
                const BusyCursor busy;
                setIsolatedChannel(slot.channel, checked);
            });
    connectThumbnailMenu(slot);
    QComboBox *box = controls.swap;
    connect(box, &QComboBox::activated, this, [this, &slot, box] {
        const BusyCursor busy;
        repaintClosedPopup();
        swapChannel(slot, box->currentData(Qt::UserRole).toInt());
        syncInvertBoxes();
        helperUpdateAllThumbnails();
        textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
    });
}

// The thumbnail's context menu: the row's Load and Remove, and a fill with one value. The
// menu is the window's own child, in the window's colours: a child of the thumbnail would
// take the thumbnail's white background.
void MainWindow::connectThumbnailMenu(ChannelState &slot)
{
    const ChannelControls controls = controlsOf(slot.channel);
    QLabel *label = controls.thumbnail;
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QLabel::customContextMenuRequested, this,
            [this, label](const QPoint &at) { showThumbnailMenu(label, label->mapToGlobal(at)); });
    // The thumbnail takes no focus: from the keyboard the menu opens on the row's Load button.
    controls.load->installEventFilter(new EventFilter(
        [this, label](QObject *, QEvent *event) {
            if (!isKeyboardMenuRequest(event))
                return false;
            showThumbnailMenu(label, label->mapToGlobal(label->rect().bottomLeft()));
            return true;
        },
        this));
    auto *load = new QAction(tr("Load…"), label);
    auto *fill = new QAction(tr("Fill with value…"), label);
    auto *remove = new QAction(tr("Remove"), label);
    connect(load, &QAction::triggered, controls.load, &QPushButton::click);
    connect(fill, &QAction::triggered, this, [this, &slot, label] {
        fillChannelTexture(slot);
        const BusyCursor busy;
        updateChannelThumbnail(slot, label);
        updatePreview();
    });
    connect(remove, &QAction::triggered, controls.remove, &QPushButton::click);
    label->addActions({load, fill, remove});
}

void MainWindow::showThumbnailMenu(QLabel *label, const QPoint &globalPos)
{
    QMenu menu(this);
    menu.setStyleSheet(Palette::styleSheet(kMenuStyle));
    menu.addActions(label->actions());
    menu.exec(globalPos);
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
    });
}

void MainWindow::connectPreviewToggle(ChannelState &slot)
{
    connect(controlsOf(slot.channel).previewToggle, &QCheckBox::toggled, this, [this, &slot](bool checked) {
        const BusyCursor busy;
        slot.previewVisible = checked;
        updatePreview();
    });
}

void MainWindow::setupShortcuts()
{
    const char *const keys[] = {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"};
    for (TextureChannel channel : kChannels) {
        const int index = static_cast<int>(channel);
        QPushButton *load = controlsOf(channel).load;
        load->setShortcut(QKeySequence(QLatin1String(keys[index])));
        load->setToolTip(tr("Load the %1 channel's map (%2)")
                             .arg(channelName(channel), load->shortcut().toString(QKeySequence::NativeText)));
    }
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
    for (TextureChannel channel : kChannels) {
        if (channel == TextureChannel::Alpha)
            order.append(ui->tggle_useAlpha);
        const ChannelControls controls = controlsOf(channel);
        order += {controls.load, controls.remove, controls.isolate, controls.invert, controls.swap};
    }
    order += {ui->cb_OutputSize_width, ui->cb_OutputSize_height, ui->btn_overwrite, ui->btn_Export, ui->btn_About,
              ui->f_PreviewPanel};
    for (TextureChannel channel : kChannels)
        order.append(controlsOf(channel).previewToggle);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Files dropped on a channel's frame load into that slot; files dropped on the preview go
// to the slots their names speak of. The window itself takes no drops.
void MainWindow::setupDrops()
{
    for (ChannelState *slot : channelSlots()) {
        QWidget *frame = controlsOf(slot->channel).frame;
        frame->setAcceptDrops(true);
        frame->installEventFilter(new EventFilter(
            [this, slot](QObject *, QEvent *event) {
                return filterDrop(event, [this, slot](const QStringList &files) { dropOnSlot(*slot, files); });
            },
            this));
    }
    ui->f_PreviewPanel->setAcceptDrops(true);
    ui->f_PreviewPanel->installEventFilter(new EventFilter(
        [this](QObject *, QEvent *event) {
            return filterDrop(event, [this](const QStringList &files) { dropOnPreview(files); });
        },
        this));
}

bool MainWindow::filterDrop(QEvent *event, const std::function<void(const QStringList &)> &load)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList files;
    for (const QUrl &url : drop->mimeData()->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (files.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        load(files);
    return true;
}

// Exactly what the slot's Load button does, with the dropped file for the chosen one.
void MainWindow::dropOnSlot(ChannelState &slot, const QStringList &files)
{
    if (loadChannelFile(slot, files.constFirst()))
        showLoadHint(slot.image, false);
    const BusyCursor busy;
    updateChannelThumbnail(slot, controlsOf(slot.channel).thumbnail);
    updatePreview();
}

// Files dropped on the preview go to the slots the chosen layout gives their roles; with a
// preset, the preset lays them out as the command line's --preset does: stand-ins inverted,
// its defaults in the slots no file went to, whatever those held before.
void MainWindow::dropOnPreview(const QStringList &files)
{
    const Preset *preset = layoutPreset();
    const DropLayout::Placement placement = DropLayout::place(files, preset);
    QStringList placed;
    QStringList refusedNames;
    QStringList refusals;
    QStringList larger;
    std::array<DropLayout::Drop, 4> loaded;
    std::array<SlotSource, 4> sources;
    for (const DropLayout::Drop &drop : placement.drops) {
        const QString name = QFileInfo(drop.file).fileName();
        QImage image;
        if (const Result read = decodeSourceImage(drop.file, &image); !read) {
            refusedNames.append(name);
            refusals.append(tr("%1: %2").arg(name, read.reason()));
            continue;
        }
        warnIfNotSquare(image);
        const size_t channel = size_t(drop.channel);
        loaded[channel] = drop;
        sources[channel] = SlotSource();
        sources[channel].file = drop.file;
        sources[channel].image = image;
        placed.append(tr("%1 to %2").arg(name, channelName(TextureChannel(drop.channel))));
        if (exceedsOutputSize(image))
            larger.append(name);
    }
    if (placement.useAlpha || preset)
        ui->tggle_useAlpha->setChecked(placement.useAlpha);
    if (preset) {
        layOutPreset(*preset, loaded, sources);
    } else {
        for (size_t channel = 0; channel < sources.size(); ++channel) {
            if (!sources[channel].isEmpty())
                setSlotSource(*channelSlots()[channel], sources[channel], loaded[channel].inverted);
        }
    }
    syncInvertBoxes();
    textureInfo_markExportOutdated();
    textureInfo_update();
    {
        const BusyCursor busy;
        helperUpdateAllThumbnails();
        updatePreview();
    }
    QStringList report;
    if (!placed.isEmpty())
        report.append(tr("Loaded %1").arg(placed.join(QStringLiteral(", "))));
    if (!placement.left.isEmpty())
        report.append(tr("no channel for %1").arg(placement.left.join(QStringLiteral(", "))));
    if (!refusedNames.isEmpty())
        report.append(tr("not loaded: %1").arg(refusedNames.join(QStringLiteral(", "))));
    if (!larger.isEmpty())
        report.append(tr("%1 larger than the %2 x %3 output: choose a larger Width and Height to keep every pixel")
                          .arg(larger.join(QStringLiteral(", ")))
                          .arg(outputWidth)
                          .arg(outputHeight));
    ui->statusBar->showMessage(report.join(QStringLiteral("; ")), kSummaryTimeoutMs);
    if (!refusals.isEmpty()) {
        const QString text = refusals.size() == 1 ? tr("This dropped file could not be loaded:")
                                                  : tr("These dropped files could not be loaded:");
        helperShowStyledMessage(QMessageBox::Warning, tr("Invalid image"), text, refusals.join(QLatin1Char('\n')));
    }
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
        showMappingNote(source.file, source.image);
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
        label->setStyleSheet(Palette::styleSheet(kStatusLabelStyle));
        ui->statusBar->addPermanentWidget(label);
    }
    label->setText(LayoutHints::statusText(layoutPreset()));
    label->setToolTip(LayoutHints::channelList(layoutPreset()));
    helperUpdateAllThumbnails();
}

// Right-clicking the preview offers the layouts drops follow, and whether exports hold 16 bits
// per channel (kept in the settings; the preview itself shows 8 bits either way). The menu
// is the window's own child, in the window's colours.
void MainWindow::setupPreviewMenu()
{
    QFrame *panel = ui->f_PreviewPanel;
    auto *sixteenBits = new QAction(tr("Export 16 bits per channel"), panel);
    sixteenBits->setObjectName(QStringLiteral("action_exportSixteenBits"));
    sixteenBits->setCheckable(true);
    exportSixteenBits = Settings::value(QLatin1String(kSixteenBitsKey)).toBool();
    sixteenBits->setChecked(exportSixteenBits);
    connect(sixteenBits, &QAction::toggled, this, [this](bool checked) {
        exportSixteenBits = checked;
        Settings::setValue(QLatin1String(kSixteenBitsKey), checked);
        textureInfo_markExportOutdated();
        textureInfo_update();
    });
    gpuTexture = new GpuTextureMenu(this);
    connect(gpuTexture, &GpuTextureMenu::optionsChanged, this, [this] {
        if (GpuTextureOptions::isGpuPath(lastExportPath))
            textureInfo_markExportOutdated();
        textureInfo_update();
        updatePreview();
    });
    connect(gpuTexture, &GpuTextureMenu::previewToggled, this, [this] {
        textureInfo_update();
        updatePreview();
    });
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The preview takes the focus (a click or Tab), and then opens its menu from the keyboard:
    // many laptops have no menu key, so Shift+F10 does too.
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->installEventFilter(new EventFilter(
        [panel](QObject *, QEvent *event) {
            if (!isKeyboardMenuRequest(event))
                return false;
            emit panel->customContextMenuRequested(panel->rect().center());
            return true;
        },
        this));
    connect(panel, &QFrame::customContextMenuRequested, this, [this, panel, sixteenBits](const QPoint &at) {
        QMenu menu(this);
        menu.setStyleSheet(Palette::styleSheet(kMenuStyle));
        QMenu *layouts = menu.addMenu(tr("Layout"));
        layouts->setToolTipsVisible(true);
        auto *group = new QActionGroup(layouts);
        const auto addLayout = [&](QMenu *into, const QString &text, const QString &name) {
            QAction *action = into->addAction(text, this, [this, name] { chooseLayout(name); });
            action->setCheckable(true);
            action->setChecked(name == layoutName);
            action->setToolTip(LayoutHints::channelList(presetLibrary.find(name)));
            group->addAction(action);
        };
        addLayout(layouts, tr("By file name (occlusion, roughness, metallic, alpha)"), QString());
        QStringList names;
        for (const Preset &preset : presetLibrary.presets())
            names.append(preset.name);
        addLayoutsGrouped(layouts, names, [&](QMenu *into, const QString &name) {
            const Preset *preset = presetLibrary.find(name);
            addLayout(into, tr("%1 \u2014 %2").arg(name, preset->description), name);
        });
        // A file's reason can be a long parser message: the menu shows its start, the tool
        // tip all of it.
        const int entryWidth = layouts->fontMetrics().averageCharWidth() * 60;
        for (const QString &unusable : unusablePresets) {
            QAction *action = layouts->addAction(layouts->fontMetrics().elidedText(unusable, Qt::ElideRight, entryWidth));
            action->setToolTip(unusable);
            action->setEnabled(false);
        }
        menu.addAction(sixteenBits);
        gpuTexture->addTo(&menu, exportSixteenBits ? 16 : 8);
        menu.exec(panel->mapToGlobal(at));
    });
}

void MainWindow::chooseLayout(const QString &presetName)
{
    const Preset *previous = layoutPreset();
    const QString previousName = layoutName;
    layoutName = presetLibrary.find(presetName) ? presetName : QString();
    if (!relayLoadedMaps(previous)) {
        layoutName = previousName;
        return;
    }
    Settings::setValue(QLatin1String(kLayoutKey), layoutName);
    // Maps laid out again leave the drop's summary, which names the layout's slots.
    if (LayoutRelay::loadedFiles(std::as_const(*this).channelSlots()).isEmpty())
        ui->statusBar->showMessage(layoutName.isEmpty() ? tr("Layout: by file name") : tr("Layout: %1").arg(layoutName));
    showLayout();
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
        box.setStyleSheet(Palette::styleSheet(kMessageBoxStyle));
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

// The designed information frame holds three lines of the original platform's font in
// 40 px; other fonts need more. And the central widget's designed minimum height fills the
// whole minimum window, which left the status bar no room.
void MainWindow::fitToFonts()
{
    QFrame *frame = ui->f_textureinfo;
    const QMargins margins = ui->horizontalLayout_15->contentsMargins();
    const int threeLines = ui->lbl_texInfo->fontMetrics()
                               .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, QStringLiteral("A\nB\nC"))
                               .height();
    const int needed = threeLines + margins.top() + margins.bottom() + 2 * frame->frameWidth();
    frame->setMinimumHeight(std::max(frame->minimumHeight(), needed));
    frame->setMaximumHeight(std::max(frame->maximumHeight(), needed));
    ui->centralwidget->setMinimumHeight(minimumHeight() - ui->statusBar->sizeHint().height());
}

// A screen whose free area cannot hold the designed window and its frame (a laptop at 150 %,
// a small screen under a panel) gets a window that fits that area; the content scrolls where
// it does not fit. The frame's size is not known before the window manager shows the window,
// so a generous title bar and border are allowed for.
// The designed style sheets leave an unticked box's outline nearly the panel's own grey.
void MainWindow::showUncheckedBoxes()
{
    auto *style = new CheckBoxStyle(this);
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->setStyle(style);
}

// Room the window gains beyond its first size goes to the preview; the options keep theirs.
// The stretch is set once the splitter has laid out its first sizes, so those stay as designed.
void MainWindow::letPreviewGrow()
{
    ui->splitter->installEventFilter(new EventFilter(
        [this](QObject *, QEvent *event) {
            if (event->type() == QEvent::Show)
                ui->splitter->setStretchFactor(1, 1);
            return false;
        },
        this));
}

void MainWindow::fitToScreen()
{
    const QSize frameAllowance(16, 48);
    const QRect available = screen()->availableGeometry();
    const QSize room = available.size() - frameAllowance;
    if (room.width() >= minimumWidth() && room.height() >= minimumHeight())
        return;
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll_central"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(Palette::styleSheet(kScrollBarStyle));
    scroll->setWidgetResizable(true);
    QWidget *content = takeCentralWidget();
    const int designedWidth = std::max(content->minimumWidth(), content->minimumSizeHint().width());
    // The content fills the window, however large it is made, and keeps only the room its
    // controls need: it scrolls only where the screen is smaller than that.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->setMinimumSize(0, 0);
    scroll->setWidget(content);
    setCentralWidget(scroll);
    setMinimumSize(QSize(480, 320).boundedTo(room));
    // First as wide as the designed content and a vertical scroll bar, where the screen allows;
    // a pixel to spare each side, which rounding at fractional scales (150 %) would otherwise take.
    resize(QSize(designedWidth + scroll->verticalScrollBar()->sizeHint().width() + 2, height()).boundedTo(room));
    move(available.topLeft());
}

QString MainWindow::channelName(TextureChannel channel) const
{
    const QString names[] = {tr("red"), tr("green"), tr("blue"), tr("alpha")};
    return names[static_cast<int>(channel)];
}

MainWindow::ChannelControls MainWindow::controlsOf(TextureChannel channel) const
{
    switch (channel) {
    case TextureChannel::Red:
        return {ui->btn_RedLoad, ui->btn_RedRemove, ui->tggle_RedInvert, ui->tggle_RedIsolated,
                ui->cb_swap_red, ui->tggl_preview_r, ui->img_RedPreview, ui->f_RedChannel};
    case TextureChannel::Green:
        return {ui->btn_GreenLoad, ui->btn_GreenRemove, ui->tggle_GreenInvert, ui->tggle_GreenIsolated,
                ui->cb_swap_green, ui->tggl_preview_g, ui->img_GreenPreview, ui->f_GreenChannel};
    case TextureChannel::Blue:
        return {ui->btn_BlueLoad, ui->btn_BlueRemove, ui->tggle_BlueInvert, ui->tggle_BlueIsolated,
                ui->cb_swap_blue, ui->tggl_preview_b, ui->img_BluePreview, ui->f_BlueChannel};
    case TextureChannel::Alpha:
        break;
    }
    return {ui->btn_AlphaLoad, ui->btn_AlphaRemove, ui->tggle_AlphaInvert, ui->tggle_AlphaIsolated,
            ui->cb_swap_alpha, ui->tggl_preview_a, ui->img_AlphaPreview, ui->f_AlphaChannel};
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
    const qint64 bytesPerPixel = (useAlpha() ? 4 : 3) * (exportSixteenBits ? 2 : 1);
    QString exportText = tr("Not exported yet");
    if (!lastExportPath.isEmpty()) {
        const QString state = lastExportCurrent ? tr("Current") : tr("Outdated");
        exportText = tr("%1 (%2)").arg(textureInfo_formatByteSize(fileSizeOnDisk(lastExportPath))).arg(state);
    }
    const QString uncompressed = ByteSize::megabyteFigure(qint64(outputWidth) * qint64(outputHeight) * bytesPerPixel);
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
    ui->lbl_texInfo->setText(text);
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
    QLabel *label = ui->img_MainPreview;
    if (!anyTexture()) {
        label->clear();
        label->setText(tr("Load textures to preview"));
        label->setAlignment(Qt::AlignCenter);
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
        return encodedPreview.show(label, buildCurrentPackedTexture(), gpuTexture->options(), content.isolated,
                                   content.visible);
    previewPicture.show(content);
    refitPreview();
}

void MainWindow::refitPreview()
{
    if (!anyTexture())
        return;
    QLabel *label = ui->img_MainPreview;
    if (gpuTexture->previewEncoded())
        return encodedPreview.refit(label);
    label->setPixmap(previewPicture.scaledTo(label->size()));
    label->setAlignment(Qt::AlignCenter);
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
    const bool noneIsolated = isolatedChannel() == nullptr;
    for (TextureChannel each : kChannels)
        controlsOf(each).previewToggle->setEnabled(noneIsolated);
    for (const ChannelState *slot : channelSlots()) {
        QCheckBox *box = controlsOf(slot->channel).isolate;
        const QSignalBlocker blocker(box);
        box->setChecked(slot->isolated);
    }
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
        updateChannelThumbnail(*slot, controlsOf(slot->channel).thumbnail);
}

// ---------------------------------------------------------------------------
// Channel editing

bool MainWindow::chooseSourceImage(const QString &caption, QString &path, QImage &image)
{
    path = FileDialogs::openImage(this, caption, InputFormats::dialogFilters());
    if (path.isEmpty() || !readSourceImage(path, image))
        return false;
    FileDialogs::rememberLoadFolder(path);
    return true;
}

// Decodes a chosen or dropped file with the checks every source gets: refused with the
// reader's reason if it does not decode, a warning if it is not square.
bool MainWindow::readSourceImage(const QString &path, QImage &image)
{
    if (const Result read = decodeSourceImage(path, &image); !read) {
        helperShowStyledMessage(QMessageBox::Warning, tr("Invalid image"), tr("The selected file could not be loaded."),
                                tr("%1: %2").arg(QFileInfo(path).fileName(), read.reason()));
        return false;
    }
    warnIfNotSquare(image);
    return true;
}

void MainWindow::warnIfNotSquare(const QImage &image)
{
    if (!TextureProcessor::isSquareTexture(image)) {
        helperShowStyledMessage(QMessageBox::Warning, tr("Non-square texture"),
                                tr("The image is %1 x %2 pixels and is not square.\n")
                                    .arg(image.width())
                                    .arg(image.height()),
                                tr("It will be stretched to the %1 x %2 output: its pixels will not be square in "
                                   "the packed texture.")
                                    .arg(outputWidth)
                                    .arg(outputHeight));
    }
}

// The file's image, or the reader's reason for refusing it.
Result MainWindow::decodeSourceImage(const QString &path, QImage *image)
{
    const BusyCursor busy;
    const Result read = SourceLoader::read(path, image);
    if (read && !TextureProcessor::isValidSourceImage(*image))
        return Result::failure(tr("Not an image"));
    return read;
}

void MainWindow::loadChannelTexture(ChannelState &slot)
{
    QString path;
    QImage image;
    if (!chooseSourceImage(tr("Load channel texture"), path, image))
        return;
    assignChannelTexture(slot, path, image);
    showLoadHint(image, false);
}

bool MainWindow::exceedsOutputSize(const QImage &image) const
{
    return image.width() > outputWidth || image.height() > outputHeight;
}

// The information line shows these facts; the status bar also says what to change.
void MainWindow::showLoadHint(const QImage &image, bool wholeTexture)
{
    QStringList hints;
    if (wholeTexture && image.hasAlphaChannel() && !useAlpha())
        hints.append(tr("The texture has an alpha channel, which is not exported: tick Use alpha channel? to keep it"));
    if (exceedsOutputSize(image)) {
        hints.append(tr("The map is %1 x %2, larger than the %3 x %4 output: choose a larger Width and Height to "
                        "keep every pixel")
                         .arg(image.width())
                         .arg(image.height())
                         .arg(outputWidth)
                         .arg(outputHeight));
    }
    if (!hints.isEmpty())
        ui->statusBar->showMessage(hints.join(QStringLiteral("; ")), kSummaryTimeoutMs);
}

bool MainWindow::loadChannelFile(ChannelState &slot, const QString &path)
{
    QImage image;
    if (!readSourceImage(path, image))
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
    ui->statusBar->showMessage(tr("Filled %1 with %2").arg(channelName(slot.channel)).arg(dialog.value()),
                               kSummaryTimeoutMs);
}

void MainWindow::loadChannelsFromTexture()
{
    QString path;
    QImage image;
    if (!chooseSourceImage(tr("Load RGBA texture"), path, image))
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
    showLoadHint(image, true);
    showMappingNote(path, image);
}

// A floating-point source says how its values were mapped, as the packer's notes do.
void MainWindow::showMappingNote(const QString &path, const QImage &image)
{
    const QString note = Packer::mappingNote(path, image);
    if (!note.isEmpty())
        ui->statusBar->showMessage(note);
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

// A swap moves `inverted` between slots; the boxes follow without running their handlers.
void MainWindow::syncInvertBoxes()
{
    for (const ChannelState *slot : channelSlots()) {
        QCheckBox *box = controlsOf(slot->channel).invert;
        const QSignalBlocker blocker(box);
        box->setChecked(slot->inverted);
    }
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

// What the window's user changes to get under the packer's limits.
Packer::Remedies MainWindow::limitRemedies() const
{
    const QString smaller = tr("; choose a smaller Width and Height");
    return {smaller, smaller};
}

int MainWindow::exportDepth(const QString &path) const
{
    return exportSixteenBits && ImageFileWriter::holdsSixteenBits(path) ? 16 : 8;
}

Result MainWindow::packForExport(const QString &path, QImage *packed) const
{
    const BusyCursor busy;
    PackRequest document = packDocument();
    document.depth = exportDepth(path);
    if (const Result gpu = gpuTexture->checkExport(path, document); !gpu)
        return gpu;
    if (const Result fits = Packer::checkLimits(document, limitRemedies()); !fits)
        return fits;
    return Packer::pack(document, packed);
}

QStringList MainWindow::depthNotes(const QString &path) const
{
    const int depth = exportDepth(path);
    QStringList notes;
    if (exportSixteenBits && depth == 8)
        notes.append(tr("%1 holds 8 bits per channel; exported at 8").arg(QFileInfo(path).suffix().toUpper()));
    for (const ChannelState *slot : channelSlots()) {
        const QString rounded = slot->hasTexture ? Packer::roundingNote(slot->filePath, slot->image, depth) : QString();
        if (!rounded.isEmpty() && !slot->filePath.isEmpty())
            notes.append(rounded);
    }
    notes.removeDuplicates();
    return notes;
}

void MainWindow::helperShowStyledMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                         const QString &informativeText)
{
    QMessageBox box(this);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStyleSheet(Palette::styleSheet(kMessageBoxStyle));
    box.exec();
}

// ---------------------------------------------------------------------------
// Export and overwrite

// A failed export or overwrite says so with its reason; a cancelled one says nothing.
bool MainWindow::reportFailure(const Result &result, const QString &title)
{
    if (result.failed())
        helperShowStyledMessage(QMessageBox::Warning, title, tr("The image could not be saved."), result.reason());
    return result.ok();
}

// Writes `packed` to `path` while the status bar shows how far the encoding got; a write the
// user cancelled with Esc says so there.
Result MainWindow::writeExport(const QString &path, const QImage &packed)
{
    const QString name = QFileInfo(path).fileName();
    const Result written = ExportService::overwriteImage(path, packed, [this, name](int percent) {
        ui->statusBar->showMessage(tr("Exporting %1: %2% encoded (Esc cancels)").arg(name).arg(percent));
    }, gpuTexture->options());
    if (written.isCancelled())
        ui->statusBar->showMessage(tr("Export cancelled"), kStatusTimeoutMs);
    return written;
}

// A pack over the limits is refused before the dialog opens, at the deeper of the depths
// the export may take.
void MainWindow::exportPackedTexture()
{
    PackRequest document = packDocument();
    document.depth = exportSixteenBits ? 16 : 8;
    if (!reportFailure(Packer::checkLimits(document, limitRemedies()), tr("Export failed")))
        return;
    QString path;
    QImage packed;
    Result exported = ExportService::chooseExportPath(this, &path);
    if (exported)
        exported = packForExport(path, &packed);
    if (exported)
        exported = writeExport(path, packed);
    if (!reportFailure(exported, tr("Export failed")))
        return;
    FileDialogs::rememberExportFolder(path);
    lastExportPath = path;
    lastExportCurrent = true;
    ui->btn_overwrite->setEnabled(true);
    ui->btn_overwrite->setToolTip(lastExportPath);
    textureInfo_update();
    const QStringList notes = depthNotes(path);
    ui->statusBar->showMessage(
        (QStringList{tr("Exported: %1").arg(QFileInfo(lastExportPath).fileName())} + notes).join(QStringLiteral("; ")),
        kStatusTimeoutMs);
    // The status bar's word is gone behind the box within seconds: the box says it too.
    helperShowStyledMessage(QMessageBox::Information, tr("Export complete"), tr("The packed texture was exported."),
                            notes.join(QLatin1Char('\n')));
}

void MainWindow::overwritePackedTexture()
{
    QImage packed;
    Result written = packForExport(lastExportPath, &packed);
    if (written)
        written = writeExport(lastExportPath, packed);
    if (!reportFailure(written, tr("Overwrite failed")))
        return;
    lastExportCurrent = true;
    textureInfo_update();
    ui->statusBar->showMessage((QStringList{tr("Overwritten: %1").arg(QFileInfo(lastExportPath).fileName())}
                                + depthNotes(lastExportPath))
                                   .join(QStringLiteral("; ")),
                               kStatusTimeoutMs);
}
