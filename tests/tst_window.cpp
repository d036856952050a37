#include "DialogScript.h"
#include "app/MainWindow.h"
#include "MainWindowInspector.h"
#include "Samples16.h"
#include "TestData.h"
#include "core/TextureProcessor.h"
#include "WindowDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

const char *const kThumbnails[] = {"img_RedPreview", "img_GreenPreview", "img_BluePreview", "img_AlphaPreview"};
const char *const kFrames[] = {"f_RedChannel", "f_GreenChannel", "f_BlueChannel", "f_AlphaChannel"};
const char *const kLoadButtons[] = {"btn_RedLoad", "btn_GreenLoad", "btn_BlueLoad", "btn_AlphaLoad"};

double luminance(const QColor &color)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The contrast ratio of a widget's text on its own background, as WCAG defines it.
double contrastOf(const QWidget *widget)
{
    const double text = luminance(widget->palette().color(widget->foregroundRole()));
    const double ground = luminance(widget->palette().color(widget->backgroundRole()));
    return (std::max(text, ground) + 0.05) / (std::min(text, ground) + 0.05);
}

// A map whose four quadrants differ, so a thumbnail that shows only part of it is caught.
QImage quadrants(int side, int seed)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.scanLine(y)[x] = uchar((x < side / 2 ? 30 : 150) + (y < side / 2 ? 0 : 60) + seed);
    return image;
}

void sendDrop(QWidget *target, const QStringList &files, bool *accepted)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime.setUrls(urls);
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    *accepted = enter.isAccepted();
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void informationLinesFitTheirFrame();
    void statusBarShowsAtTheMinimumSize();
    void fileDialogsAndPromptsAreReadable();
    void failedLoadGivesTheReason_data();
    void failedLoadGivesTheReason();
    void thumbnailsShowTheWholeMap();
    void dropOnEachSlot();
    void dropRefusesWhatLoadRefuses();
    void dropSeveralOnThePreview();
    void shortcuts();
    void dialogsStartInTheFolderLastUsed();
    void thumbnailMenuFillsLoadsAndRemoves();
    void previewMenuExportsSixteenBits();

private:
    // Ctrl+key with the window active, as it is again once a dialog has closed.
    void pressShortcut(Qt::Key key)
    {
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, key, Qt::ControlModifier);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    MainWindow *m_window = nullptr;
    WindowDriver *m_driver = nullptr;
    MainWindowInspector *m_inspect = nullptr;
};

void WindowTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings().remove(QStringLiteral("export/sixteenBitsPerChannel"));
    QVERIFY(m_dir.isValid());
    for (int i = 0; i < 4; ++i)
        QVERIFY(quadrants(64, i * 10).save(path(QStringLiteral("map%1.png").arg(i))));
    for (const char *name : {"rock_AO.png", "Rock-Roughness.png", "rockMetallic.png", "rock height.png", "rock_gloss.png"})
        QVERIFY(TestData::noise(QSize(32, 32), QImage::Format_Grayscale8, 7).save(path(QString::fromLatin1(name))));
    QVERIFY(TestData::writeFile(path("notes.txt"), "not an image"));
    QVERIFY(TestData::writeFile(path("broken_ao.png"), "not an image either"));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("other")));
    QVERIFY(quadrants(16, 0).save(path("other/small.png")));
}

void WindowTest::init()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_driver = new WindowDriver(*m_window);
    m_inspect = new MainWindowInspector(*m_window);
}

void WindowTest::cleanup()
{
    delete m_inspect;
    delete m_driver;
    delete m_window;
}

void WindowTest::informationLinesFitTheirFrame()
{
    for (const QSize &size : {QSize(960, 720), QSize(1366, 768), QSize(1920, 1080)}) {
        m_window->resize(size);
        QCoreApplication::processEvents();
        QLabel *info = m_driver->label("lbl_texInfo");
        QCOMPARE(info->text().count('\n'), 2);
        const QRect needed = info->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, info->text());
        QVERIFY2(info->contentsRect().height() >= needed.height(), qPrintable(QString::number(size.height())));
        auto *frame = m_window->findChild<QFrame *>(QStringLiteral("f_textureinfo"));
        QVERIFY(frame->contentsRect().contains(info->geometry()));
    }
}

void WindowTest::statusBarShowsAtTheMinimumSize()
{
    m_window->resize(960, 720);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->size(), QSize(960, 720));
    QVERIFY(m_window->statusBar()->height() > 0);
    QVERIFY(m_window->statusBar()->geometry().bottom() < m_window->height());
}

void WindowTest::fileDialogsAndPromptsAreReadable()
{
    QStringList low;
    const auto checkAll = [&low](QWidget *dialog) {
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            const bool showsText = qobject_cast<QLabel *>(widget) || qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractItemView *>(widget);
            if (showsText && widget->isVisible() && contrastOf(widget) < 4.5)
                low.append(QLatin1String(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName() + QLatin1Char(' ') + QString::number(contrastOf(widget)));
        }
    };
    {
        DialogScript open;
        open.handle([&](QWidget *dialog) {
            checkAll(dialog);
            qobject_cast<QDialog *>(dialog)->reject();
        });
        m_driver->click("btn_RedLoad");
        QVERIFY(open.finished());
    }

    // Export over an existing file: the dialog, then its "replace?" prompt.
    m_driver->load("btn_RedLoad", path("map0.png"));
    QVERIFY(TestData::writeFile(path("existing.png"), "old"));
    DialogScript save;
    save.handle([&](QWidget *dialog) {
        checkAll(dialog);
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(path("existing.png"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    save.handle([&](QWidget *prompt) {
        QVERIFY(qobject_cast<QMessageBox *>(prompt));
        checkAll(prompt);
        // Answering No leaves the file dialog open, as a user would then cancel it.
        auto *fileDialog = qobject_cast<QDialog *>(prompt->parentWidget()->window());
        qobject_cast<QMessageBox *>(prompt)->button(QMessageBox::No)->click();
        QTimer::singleShot(0, fileDialog, &QDialog::reject);
    });
    m_driver->click("btn_Export");
    QVERIFY2(save.finished(), qPrintable(save.unexpected.join(", ")));
    QVERIFY2(low.isEmpty(), qPrintable(low.join(", ")));
    QCOMPARE(TestData::readFile(path("existing.png")), QByteArray("old"));
}

void WindowTest::failedLoadGivesTheReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an image") << "notes.txt" << "Unsupported image format";
    QTest::newRow("cut PNG") << "cut.png" << "Truncated PNG file: no end chunk";
    QTest::newRow("claims 100000 x 100000") << "huge.png" << "a 100000 x 100000 image needs 38147 MB, more than";
}

void WindowTest::failedLoadGivesTheReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QByteArray whole = TestData::readFile(path("map0.png"));
    QVERIFY(TestData::writeFile(path("cut.png"), whole.left(whole.size() / 2)));
    QVERIFY(TestData::writeFile(path("huge.png"), TestData::pngClaiming(QSize(100000, 100000))));
    const QList<SeenMessage> seen = m_driver->load("btn_GreenLoad", path(file), 1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Invalid image"));
    QCOMPARE(seen[0].text, QStringLiteral("The selected file could not be loaded."));
    QVERIFY2(seen[0].informativeText.startsWith(reason), qPrintable(seen[0].informativeText));
    QVERIFY(!m_inspect->slot(TextureChannel::Green).hasTexture);
}

void WindowTest::thumbnailsShowTheWholeMap()
{
    m_driver->toggle("tggle_useAlpha");
    for (int i = 0; i < 4; ++i)
        m_driver->load(kLoadButtons[i], path(QStringLiteral("map%1.png").arg(i)));
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
        QLabel *label = m_driver->label(kThumbnails[i]);
        const QImage plane =
            TextureProcessor::getImageFromChannelData(m_inspect->slot(TextureChannel(i)), QSize(64, 64));
        const QImage expected = QPixmap::fromImage(plane).toImage().scaled(label->contentsRect().size(),
                                                                           Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation);
        const QImage shown = label->grab().toImage().copy(label->contentsRect());
        QVERIFY2(shown.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32),
                 kThumbnails[i]);
    }
}

void WindowTest::dropOnEachSlot()
{
    m_driver->toggle("tggle_useAlpha");
    for (int i = 0; i < 4; ++i) {
        const QString file = path(QStringLiteral("map%1.png").arg(i));
        bool accepted = false;
        sendDrop(m_window->findChild<QWidget *>(QLatin1String(kFrames[i])), {file}, &accepted);
        QVERIFY(accepted);
        const ChannelState &slot = m_inspect->slot(TextureChannel(i));
        QCOMPARE(slot.filePath, file);
        QVERIFY(slot.hasTexture);
        QCOMPARE(m_driver->thumbnail(kThumbnails[i]),
                 QPixmap::fromImage(TextureProcessor::getImageFromChannelData(slot, QSize(64, 64))).toImage());
    }
    QCOMPARE(m_driver->infoLine(0).left(15), QStringLiteral("Source: 64 x 64"));
    QVERIFY(!m_window->acceptDrops());
}

void WindowTest::dropRefusesWhatLoadRefuses()
{
    DialogScript dialogs;
    dialogs.pressOk();
    bool accepted = false;
    sendDrop(m_window->findChild<QWidget *>(QStringLiteral("f_BlueChannel")), {path("notes.txt")}, &accepted);
    QVERIFY(dialogs.finished());
    QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Invalid image"));
    QVERIFY(!m_inspect->slot(TextureChannel::Blue).hasTexture);
    QVERIFY(m_driver->label("img_MainPreview")->pixmap().isNull());
}

void WindowTest::dropSeveralOnThePreview()
{
    DialogScript dialogs;
    dialogs.pressOk(); // broken_ao.png names a channel but does not decode
    bool accepted = false;
    sendDrop(m_window->findChild<QWidget *>(QStringLiteral("f_PreviewPanel")),
             {path("rock_AO.png"), path("Rock-Roughness.png"), path("rockMetallic.png"), path("rock height.png"),
              path("notes.txt"), path("broken_ao.png"), path("rock_gloss.png")},
             &accepted);
    QVERIFY(accepted);
    QVERIFY(dialogs.finished());
    QCOMPARE(m_inspect->slot(TextureChannel::Red).filePath, path("rock_AO.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Green).filePath, path("Rock-Roughness.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Blue).filePath, path("rockMetallic.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Alpha).filePath, path("rock height.png"));
    QVERIFY(m_driver->checkBox("tggle_useAlpha")->isChecked());
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Loaded rock_AO.png to red, Rock-Roughness.png to green, rockMetallic.png to blue, "
                            "rock height.png to alpha; no channel for notes.txt, rock_gloss.png"));
}

void WindowTest::shortcuts()
{
    QCOMPARE(m_driver->button("btn_RedLoad")->toolTip(), QStringLiteral("Load the red channel's map (Ctrl+1)"));
    QCOMPARE(m_driver->button("btn_Export")->toolTip(), QStringLiteral("Export the packed texture (Ctrl+E)"));
    QVERIFY(m_driver->button("btn_overwrite")->toolTip().isEmpty());

    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < 3; ++i) {
        DialogScript dialogs;
        dialogs.chooseFile(path(QStringLiteral("map%1.png").arg(i)));
        pressShortcut(digits[i]);
        QTRY_VERIFY(dialogs.finished());
        QTRY_COMPARE(m_inspect->slot(TextureChannel(i)).filePath, path(QStringLiteral("map%1.png").arg(i)));
    }
    {
        DialogScript dialogs;
        dialogs.chooseFile(path("map3.png"));
        m_driver->toggle("tggle_useAlpha");
        pressShortcut(Qt::Key_4);
        QTRY_COMPARE(m_inspect->slot(TextureChannel::Alpha).filePath, path("map3.png"));
    }

    pressShortcut(Qt::Key_S); // Overwrite is disabled: nothing happens
    QTest::qWait(200);
    QVERIFY(m_inspect->lastExportPath().isEmpty());
    {
        DialogScript dialogs;
        dialogs.chooseFile(path("shortcut.png")).pressOk();
        pressShortcut(Qt::Key_E);
        QTRY_VERIFY(dialogs.finished());
    }
    QCOMPARE(m_inspect->lastExportPath(), path("shortcut.png"));
    QCOMPARE(m_driver->button("btn_overwrite")->toolTip(), path("shortcut.png"));
    m_driver->toggle("tggle_RedInvert");
    pressShortcut(Qt::Key_S);
    QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Overwritten: shortcut.png"));
    QVERIFY(m_inspect->lastExportCurrent());
}

void WindowTest::dialogsStartInTheFolderLastUsed()
{
    m_driver->load("btn_RedLoad", path("other/small.png"));
    {
        QString openedIn;
        DialogScript open;
        open.handle([&](QWidget *dialog) {
            openedIn = qobject_cast<QFileDialog *>(dialog)->directory().absolutePath();
            qobject_cast<QDialog *>(dialog)->reject();
        });
        m_driver->click("btn_GreenLoad");
        QVERIFY(open.finished());
        QCOMPARE(openedIn, QDir(path("other")).absolutePath());
    }

    // A fresh window (a new session) starts the save dialog there too.
    cleanup();
    init();
    QString savedIn;
    DialogScript save;
    save.handle([&](QWidget *dialog) {
        savedIn = qobject_cast<QFileDialog *>(dialog)->directory().absolutePath();
        qobject_cast<QDialog *>(dialog)->reject();
    });
    m_driver->click("btn_Export");
    QVERIFY(save.finished());
    QCOMPARE(savedIn, QDir(path("other")).absolutePath());
}

// "Fill with value…" makes the slot one flat value: its thumbnail, the preview and the exported
// channel all show it; Cancel changes nothing; the menu's Load and Remove act as the buttons do.
void WindowTest::thumbnailMenuFillsLoadsAndRemoves()
{
    const auto fillWith = [](const QString &value, QDialogButtonBox::StandardButton answer) {
        return [value, answer](QWidget *dialog) {
            for (QWidget *widget : dialog->findChildren<QWidget *>()) {
                if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget))
                    QVERIFY2(contrastOf(widget) >= 4.5, qPrintable(widget->objectName()));
            }
            QVERIFY(contrastOf(dialog->findChild<QSpinBox *>()) >= 4.5);
            auto *spin = dialog->findChild<QSpinBox *>(QStringLiteral("spin_value"));
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, value);
            QCOMPARE(dialog->findChild<QSlider *>(QStringLiteral("slider_value"))->value(), value.toInt());
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(answer), Qt::LeftButton);
        };
    };
    const auto isFlat = [](const QImage &image, int component, int value) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x)
                if (rgba.constScanLine(y)[4 * x + component] != value)
                    return false;
        return !rgba.isNull();
    };
    m_driver->load("btn_RedLoad", path("map0.png"));
    {
        DialogScript dialogs;
        dialogs.handle(fillWith(QStringLiteral("200"), QDialogButtonBox::Ok));
        QVERIFY(m_driver->chooseFromContextMenu("img_GreenPreview", QStringLiteral("Fill with value…")));
        QVERIFY2(dialogs.finished(), qPrintable(dialogs.unexpected.join(", ")));
    }
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Filled green with 200"));
    QVERIFY(isFlat(m_driver->thumbnail("img_GreenPreview"), 0, 200));
    QCOMPARE(m_driver->previewCentre().green(), 200);
    {
        DialogScript dialogs;
        dialogs.handle(fillWith(QStringLiteral("7"), QDialogButtonBox::Cancel));
        QVERIFY(m_driver->chooseFromContextMenu("img_GreenPreview", QStringLiteral("Fill with value…")));
        QVERIFY(dialogs.finished());
    }
    QVERIFY(isFlat(m_driver->thumbnail("img_GreenPreview"), 0, 200));

    {
        DialogScript dialogs;
        dialogs.chooseFile(path("filled.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    const QImage exported(path("filled.png"));
    QCOMPARE(exported.size(), m_inspect->outputSize());
    QVERIFY(isFlat(exported, 1, 200));
    QVERIFY(!isFlat(exported, 0, exported.pixelColor(0, 0).red()));

    {
        DialogScript dialogs;
        dialogs.chooseFile(path("map1.png"));
        QVERIFY(m_driver->chooseFromContextMenu("img_BluePreview", QStringLiteral("Load…")));
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(m_inspect->slot(TextureChannel::Blue).filePath, path("map1.png"));
    double menuContrast = 0;
    QTimer::singleShot(0, m_window, [&menuContrast] {
        QWidget *menu = QApplication::activePopupWidget();
        menuContrast = menu ? contrastOf(menu) : 0;
        if (menu)
            menu->close();
    });
    m_driver->chooseFromContextMenu("img_AlphaPreview", QString());
    QVERIFY2(menuContrast >= 4.5, qPrintable(QString::number(menuContrast)));
    QVERIFY(m_driver->chooseFromContextMenu("img_GreenPreview", QStringLiteral("Remove")));
    QVERIFY(!m_inspect->slot(TextureChannel::Green).hasTexture);
    QVERIFY(isFlat(m_driver->thumbnail("img_GreenPreview"), 0, 0));
}

// "Export 16 bits per channel" in the preview's menu: remembered, shown on the information
// line, a 16-bit PNG equal sample by sample to the 16-bit pack of the slots; TGA stays 8-bit
// and says so, and an 8-bit export of a 16-bit source says that too.
void WindowTest::previewMenuExportsSixteenBits()
{
    QImage deep(48, 48, QImage::Format_Grayscale16);
    for (int y = 0; y < deep.height(); ++y) {
        for (int x = 0; x < deep.width(); ++x)
            reinterpret_cast<quint16 *>(deep.scanLine(y))[x] = quint16(x * 1300 + y * 17 + 1);
    }
    QVERIFY(deep.save(path("rock_height.png")));
    m_driver->load("btn_RedLoad", path("rock_height.png"));
    m_driver->load("btn_GreenLoad", path("map1.png"));
    m_driver->choose("cb_OutputSize_width", QStringLiteral("256"));
    m_driver->choose("cb_OutputSize_height", QStringLiteral("256"));
    QVERIFY2(m_driver->infoLine(1).contains("Format: RGB8 | Uncompressed: 0.19 MB"), qPrintable(m_driver->infoLine(1)));

    const QString item = QStringLiteral("Export 16 bits per channel");
    QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", item));
    QVERIFY(m_window->findChild<QAction *>("action_exportSixteenBits")->isChecked());
    QVERIFY(QSettings().value("export/sixteenBitsPerChannel").toBool());
    QVERIFY2(m_driver->infoLine(1).contains("Format: RGB16 | Uncompressed: 0.38 MB"), qPrintable(m_driver->infoLine(1)));
    m_driver->toggle("tggle_useAlpha");
    QVERIFY2(m_driver->infoLine(1).contains("Format: RGBA16 | Uncompressed: 0.50 MB"), qPrintable(m_driver->infoLine(1)));

    {
        DialogScript dialogs;
        dialogs.chooseFile(path("deep.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Exported: deep.png"));
    const Samples16 written = Samples16::read(path("deep.png"));
    QCOMPARE(written.bitDepth, 16);
    QCOMPARE(written.channels, 4);
    const QImage expected = TextureProcessor::buildPackedTexture16(
        m_inspect->slot(TextureChannel::Red), m_inspect->slot(TextureChannel::Green),
        m_inspect->slot(TextureChannel::Blue), m_inspect->slot(TextureChannel::Alpha), QSize(256, 256), true);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(written.channel(c), Samples16::component(expected, c));

    {
        DialogScript dialogs;
        dialogs.chooseFile(path("flat.tga")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Exported: flat.tga; TGA holds 8 bits per channel; exported at 8; "
                            "rock_height.png has 16 bits per channel; packed at 8"));
    QCOMPARE(QImage(path("flat.tga")).convertToFormat(QImage::Format_RGBA8888), m_inspect->packedTexture());

    // Remembered by the next window; unticked, PNG is 8-bit again.
    cleanup();
    init();
    QVERIFY(m_window->findChild<QAction *>("action_exportSixteenBits")->isChecked());
    m_driver->load("btn_RedLoad", path("rock_height.png"));
    QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", item));
    QVERIFY(!QSettings().value("export/sixteenBitsPerChannel").toBool());
    {
        DialogScript dialogs;
        dialogs.chooseFile(path("shallow.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Exported: shallow.png; rock_height.png has 16 bits per channel; packed at 8"));
    QCOMPARE(Samples16::read(path("shallow.png")).bitDepth, 8);

    // A floating-point source's mapping shows in the status bar as it loads.
    QVERIFY(Samples16::writeExr(path("height.exr"), QSize(2, 2), {"Y"}, {-2.0f, 0.0f, 1.0f, 6.0f}, true));
    m_driver->load("btn_BlueLoad", path("height.exr"));
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("height.exr: -2 to 6 mapped onto 0 to 65535 (its own range)"));
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
