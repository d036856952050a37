/*
 * Drives the application's main window as a user would, through clicks, drops, keys, menus and
 * dialogs, and checks what the widgets, settings and exported files then hold. Before each test,
 * and before each row of a data-driven one, the settings are cleared and a new window is opened;
 * both share one temporary folder of sample images made once at the start. Tests act through
 * m_driver, read the window's inner state through m_inspect, and answer modal dialogs with a
 * DialogScript that has to be filled before the action that opens the dialog. Popup menus are
 * handled likewise, by zero-delay timers started before the menu opens. Contrast checks share the
 * small luminance helper, while pixel checks compare against images rebuilt with TextureProcessor.
 */
#include "WindowFixture.h"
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
#include <QSpinBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// These three tables run parallel to TextureChannel: tests use one index both here and in
// TextureChannel(i), so the order has to stay red, green, blue, alpha.
const char *const kThumbnails[] = {"img_RedPreview", "img_GreenPreview", "img_BluePreview", "img_AlphaPreview"};
const char *const kFrames[] = {"f_RedChannel", "f_GreenChannel", "f_BlueChannel", "f_AlphaChannel"};
const char *const kLoadButtons[] = {"btn_RedLoad", "btn_GreenLoad", "btn_BlueLoad", "btn_AlphaLoad"};

// Relative luminance from 0 for black to 1 for white. Each sRGB component is made linear before
// weighting, since the weights hold for light and not for stored values: rgb(45, 45, 45) gives
// about 0.026 and rgb(235, 235, 235) about 0.831.
double luminance(const QColor &color)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The contrast ratio of a widget's text on its own background, as WCAG defines it.
double contrastOf(const QWidget *widget)
{
    // The colours come from the palette roles and not from drawn pixels, so this covers what the
    // palette says about the widget. uncheckedBoxesStandOut measures a grab instead, because an
    // indicator's outline has no role to ask for.
    const double text = luminance(widget->palette().color(widget->foregroundRole()));
    const double ground = luminance(widget->palette().color(widget->backgroundRole()));
    // The lighter colour goes on top, so the result is the same for light on dark and dark on
    // light and runs from 1 to 21. With 0.831 and 0.026 it is 0.881 / 0.076, about 11.6.
    return (std::max(text, ground) + 0.05) / (std::min(text, ground) + 0.05);
}

// A map whose four quadrants differ, so a thumbnail that shows only part of it is caught.
QImage quadrants(int side, int seed)
{
    QImage image(side, side, QImage::Format_Grayscale8);
    // With seed 0 the quadrants are 30 and 150 above, 90 and 210 below. The largest seed used here
    // is 30, which makes the brightest quadrant 240; a seed above 45 would wrap around in the
    // uchar.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.scanLine(y)[x] = uchar((x < side / 2 ? 30 : 150) + (y < side / 2 ? 0 : 60) + seed);
    return image;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data only
// supplies the rows for the test of the same name, and init and cleanup then surround each row, so
// rows can't pass window state to one another.
class WindowTest : public WindowFixture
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
    void openDialogOffersEveryReadableFormat();
    void thumbnailsShowTheWholeMap();
    void dropOnEachSlot();
    void dropRefusesWhatLoadRefuses();
    void dropSeveralOnThePreview();
    void shortcuts();
    void dialogsStartInTheFolderLastUsed();
    void failedExportRemembersNoFolder();
    void unusableRememberedFolderIsIgnored_data();
    void unusableRememberedFolderIsIgnored();
    void settingsFileThatIsNotAFileIsNotRead();
    void thumbnailMenuFillsLoadsAndRemoves();
    void thumbnailMenuFromTheKeyboard_data();
    void thumbnailMenuFromTheKeyboard();
    void busyWhileTheOutputSizeChanges();
    void uncheckedBoxesStandOut_data();
    void uncheckedBoxesStandOut();
    void tabFollowsTheVisualOrder();
    void hintsAfterLoading_data();
    void hintsAfterLoading();
    void codeStyleSheetsKeepTheirTexts();
    void previewMenuExportsSixteenBits();

private:
    // The folder the next dialog opened by `buttonName` starts in; the dialog is cancelled.
    QString dialogFolder(const char *buttonName)
    {
        // Works only because the dialog runs inside click(): the handler reads the folder and
        // rejects the dialog, and by the time click() returns finished() tells whether that
        // happened. Rejecting means that asking for the folder loads and exports nothing. The text
        // in brackets can't equal a real absolute path, so a comparison with an expected folder
        // fails and shows why.
        QString folder;
        DialogScript dialogs;
        dialogs.handle([&folder](QWidget *dialog) {
            folder = qobject_cast<QFileDialog *>(dialog)->directory().absolutePath();
            qobject_cast<QDialog *>(dialog)->reject();
        });
        m_driver->click(buttonName);
        return dialogs.finished() ? folder : QStringLiteral("(no dialog)");
    }
    // The window closed and opened again, as when the program restarts.
    void newSession()
    {
        // Calls cleanup() but not init(), because init() clears the settings, and what survives in
        // them is what the callers want to see. Loaded maps are gone afterwards, so a test that
        // goes on to export has to load again.
        cleanup();
        openWindow();
    }
    // Ctrl+key with the window active, as it is again once a dialog has closed.
    void pressShortcut(Qt::Key key)
    {
        // The shortcuts are tried on the main window, and Qt matches a window's shortcuts only
        // while that window is active. A failed QVERIFY returns from this helper alone, though the
        // test is still marked as failed.
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, key, Qt::ControlModifier);
    }
    // Relative names land in the temporary folder; "other/small.png" reaches into its subfolder.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // One folder for the whole run, removed with this object. Files written by a test stay for the
    // tests after it, so a new test should pick a name that isn't in use and must not alter the
    // shared samples from initTestCase().
    QTemporaryDir m_dir;
};

void WindowTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // map0.png to map3.png get seeds 0, 10, 20 and 30, so a map that ends up in the wrong channel
    // also differs in its pixels and not just in its path.
    for (int i = 0; i < 4; ++i)
        QVERIFY(quadrants(64, i * 10).save(path(QStringLiteral("map%1.png").arg(i))));
    // The names differ in case and in what precedes the keyword: an underscore, a hyphen, a
    // capital letter or a space. dropSeveralOnThePreview() relies on them to see files matched to
    // channels by name.
    for (const char *name : {"rock_AO.png", "Rock-Roughness.png", "rockMetallic.png", "rock height.png", "rock_gloss.png"})
        QVERIFY(TestData::noise(QSize(32, 32), QImage::Format_Grayscale8, 7).save(path(QString::fromLatin1(name))));
    QVERIFY(TestData::writeFile(path("notes.txt"), "not an image"));
    QVERIFY(TestData::writeFile(path("broken_ao.png"), "not an image either"));
    QVERIFY(TestData::writeFile(path("broken_metal.tga"), "nor this"));
    // The pair differs in having an alpha channel, which is what decides the hint in
    // hintsAfterLoading().
    QVERIFY(TestData::noise(QSize(32, 32), QImage::Format_RGBA8888, 3).save(path("packed_rgba.png")));
    QVERIFY(TestData::noise(QSize(32, 32), QImage::Format_RGB888, 4).save(path("packed_rgb.png")));
    // Twice the 1024 x 1024 output a new window starts with, so loading it brings up the hint
    // about lost pixels.
    QVERIFY(TestData::noise(QSize(2048, 2048), QImage::Format_Grayscale8, 5).save(path("large.png")));
    // A second folder lets a test tell the folder last loaded from apart from the one last
    // exported to.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("other")));
    QVERIFY(quadrants(16, 0).save(path("other/small.png")));
}

void WindowTest::init()
{
    // Has to come before the window opens, since a window takes up choices saved earlier. Without
    // it a folder or the 16-bit option left by one test would change the next.
    QSettings().clear();
    openWindow();
}

void WindowTest::cleanup()
{
    // Also called in mid-test, by newSession() and by the test that replaces the settings file,
    // each of which then opens a window again before Qt Test calls this at the end.
    closeWindow();
}

void WindowTest::informationLinesFitTheirFrame()
{
    for (const QSize &size : {QSize(960, 720), QSize(1366, 768), QSize(1920, 1080)}) {
        m_window->resize(size);
        // The resize reaches the child widgets through layout events, so these have to be handled
        // before any geometry is read.
        QCoreApplication::processEvents();
        QLabel *info = m_driver->label("lbl_texInfo");
        // Two line breaks make three lines; a missing line would otherwise make the height check
        // easier to pass.
        QCOMPARE(info->text().count('\n'), 2);
        // The rectangle is far larger than the text, so the size that comes back is what the text
        // needs without wrapping or clipping, whatever room the label has.
        const QRect needed = info->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, info->text());
        QVERIFY2(info->contentsRect().height() >= needed.height(), qPrintable(QString::number(size.height())));
        auto *frame = m_window->findChild<QFrame *>(QStringLiteral("f_textureinfo"));
        // A widget's geometry is in its parent's coordinates, so this comparison depends on the
        // label being a direct child of the frame.
        QVERIFY(frame->contentsRect().contains(info->geometry()));
    }
}

void WindowTest::statusBarShowsAtTheMinimumSize()
{
    m_window->resize(960, 720);
    QCoreApplication::processEvents();
    // A window can't be resized below its minimum size, so this fails if the contents ever come to
    // need more than 960 x 720.
    QCOMPARE(m_window->size(), QSize(960, 720));
    QVERIFY(m_window->statusBar()->height() > 0);
    // QRect::bottom() is the last row inside the rectangle, 719 for a bar that ends flush with a
    // window 720 high, hence the strict comparison.
    QVERIFY(m_window->statusBar()->geometry().bottom() < m_window->height());
}

void WindowTest::fileDialogsAndPromptsAreReadable()
{
    // Collects each widget that falls short and is checked only at the end, so one run names the
    // poor widgets of the open dialog, the save dialog and the prompt together.
    QStringList low;
    const auto checkAll = [&low](QWidget *dialog) {
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            // Limited to kinds of widget that show text, because a plain container's foreground
            // colour is never seen.
            const bool showsText = qobject_cast<QLabel *>(widget) || qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractItemView *>(widget);
            // 4.5 is the WCAG AA minimum for text of normal size. Hidden widgets are passed over
            // since nobody reads them.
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
    // The known content serves twice: the file's existence brings up the prompt, and finding "old"
    // again at the end shows that answering No wrote nothing.
    QVERIFY(TestData::writeFile(path("existing.png"), "old"));
    DialogScript save;
    save.handle([&](QWidget *dialog) {
        checkAll(dialog);
        // "fileNameEdit" is the object name inside Qt's own file dialog; a native system dialog
        // has no such child widget. Return in it accepts the dialog just as the Save button does.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(path("existing.png"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // Handlers are used up in the order they were added, so this one gets the prompt. The prompt
    // appears while the first handler's Return key is still being processed, which is why it needs
    // a handler of its own and can't be dealt with after that key click.
    save.handle([&](QWidget *prompt) {
        QVERIFY(qobject_cast<QMessageBox *>(prompt));
        checkAll(prompt);
        // Answering No leaves the file dialog open, as a user would then cancel it.
        auto *fileDialog = qobject_cast<QDialog *>(prompt->parentWidget()->window());
        qobject_cast<QMessageBox *>(prompt)->button(QMessageBox::No)->click();
        // Queued and not called directly, so that the click on No and this handler can return
        // before the file dialog under the prompt is closed.
        QTimer::singleShot(0, fileDialog, &QDialog::reject);
    });
    m_driver->click("btn_Export");
    QVERIFY2(save.finished(), qPrintable(save.unexpected.join(", ")));
    QVERIFY2(low.isEmpty(), qPrintable(low.join(", ")));
    QCOMPARE(TestData::readFile(path("existing.png")), QByteArray("old"));
}

void WindowTest::failedLoadGivesTheReason_data()
{
    // The reason is only the start of the expected text, which lets a row stop before details that
    // may change, such as the memory limit after "more than".
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an image") << "notes.txt" << "Unsupported image format";
    QTest::newRow("empty") << "empty.png" << "The file is empty (0 bytes)";
    QTest::newRow("cut PNG") << "cut.png" << "Truncated PNG file: no end chunk";
    // 100000 x 100000 pixels at 4 bytes each are 40,000,000,000 bytes, which divided by 1024 x
    // 1024 gives 38147 MB. The file itself stays small, as only its header claims that size.
    QTest::newRow("claims 100000 x 100000") << "huge.png" << "a 100000 x 100000 image needs 38147 MB, more than";
}

void WindowTest::failedLoadGivesTheReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QByteArray whole = TestData::readFile(path("map0.png"));
    // The first half keeps the PNG signature, so the file is still recognised as PNG, but loses
    // the end chunk that the expected reason mentions. The three damaged files are written again
    // for each row, whichever of them the row uses.
    QVERIFY(TestData::writeFile(path("cut.png"), whole.left(whole.size() / 2)));
    QVERIFY(TestData::writeFile(path("huge.png"), TestData::pngClaiming(QSize(100000, 100000))));
    QVERIFY(TestData::writeFile(path("empty.png"), QByteArray()));
    const QList<SeenMessage> seen = m_driver->load("btn_GreenLoad", path(file), 1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Invalid image"));
    QCOMPARE(seen[0].text, QStringLiteral("The selected file could not be loaded."));
    // The box names the file, then the reader's reason.
    QVERIFY2(seen[0].informativeText.startsWith(file + QStringLiteral(": ") + reason), qPrintable(seen[0].informativeText));
    // A refused file has to leave the slot empty, not half filled.
    QVERIFY(!m_inspect->slot(TextureChannel::Green).hasTexture);
}

// The designed filter comes first; every format the reader takes can be chosen too.
void WindowTest::openDialogOffersEveryReadableFormat()
{
    QStringList filters;
    DialogScript dialogs;
    dialogs.handle([&filters](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // Should something other than a file dialog open, the list stays empty and the comparison
        // of its first entry fails, without a null pointer being followed.
        if (files)
            filters = files->nameFilters();
        dialog->close();
    });
    m_driver->click("btn_RedLoad");
    QVERIFY(dialogs.finished());
    QCOMPARE(filters.value(0), QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tga)"));
    QVERIFY2(filters.value(1).startsWith(QStringLiteral("Every format Vantrel reads (")), qPrintable(filters.value(1)));
    for (const char *pattern : {"*.exr", "*.tif", "*.tga", "*.png", "*.jpg", "*.bmp"}) {
        QVERIFY2(filters.value(1).contains(QLatin1String(pattern)), pattern);
        // The search starts after the first two filters, since both name several formats and would
        // match any common pattern; each format must also have an entry of its own. Adding 2 stays
        // within the list because the check on filters.value(1) has already failed if there is no
        // second entry.
        const auto entry = std::find_if(filters.cbegin() + 2, filters.cend(), [pattern](const QString &filter) {
            return filter.contains(QLatin1String(pattern));
        });
        QVERIFY2(entry != filters.cend(), pattern);
    }
}

void WindowTest::thumbnailsShowTheWholeMap()
{
    // Ticked first so that the alpha slot takes part like the other three.
    m_driver->toggle("tggle_useAlpha");
    for (int i = 0; i < 4; ++i)
        m_driver->load(kLoadButtons[i], path(QStringLiteral("map%1.png").arg(i)));
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
        QLabel *label = m_driver->label(kThumbnails[i]);
        // The expected picture is built in the steps the window should follow: the slot's plane at
        // 64 x 64, then stretched to the label's inner area without keeping proportions. A
        // thumbnail that is cropped, centred or unscaled shows different quadrants.
        const QImage plane =
            TextureProcessor::getImageFromChannelData(m_inspect->slot(TextureChannel(i)), QSize(64, 64));
        const QImage expected = QPixmap::fromImage(plane).toImage().scaled(label->contentsRect().size(),
                                                                           Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation);
        // A grab includes the label's border, which is cut away because the expected image covers
        // only the inside.
        const QImage shown = label->grab().toImage().copy(label->contentsRect());
        // Both sides are turned into the same format without alpha, so QImage's comparison depends
        // on colours and not on how each image happened to be stored.
        QVERIFY2(shown.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32),
                 kThumbnails[i]);
    }
}

void WindowTest::dropOnEachSlot()
{
    m_driver->toggle("tggle_useAlpha");
    for (int i = 0; i < 4; ++i) {
        const QString file = path(QStringLiteral("map%1.png").arg(i));
        // The drop goes to the channel's frame and not to the thumbnail or button in it, so the
        // whole area of a slot serves as a target.
        QVERIFY(m_driver->drop(kFrames[i], {file}));
        const ChannelState &slot = m_inspect->slot(TextureChannel(i));
        QCOMPARE(slot.filePath, file);
        QVERIFY(slot.hasTexture);
        QCOMPARE(m_driver->thumbnail(kThumbnails[i]),
                 QPixmap::fromImage(TextureProcessor::getImageFromChannelData(slot, QSize(64, 64))).toImage());
    }
    // The 15 characters are exactly the length of "Source: 64 x 64"; whatever follows on that line
    // is left out of the comparison.
    QCOMPARE(m_driver->infoLine(0).left(15), QStringLiteral("Source: 64 x 64"));
    // The frames take the drops. If the window accepted them as well, a file let go between the
    // frames would seem welcome without having a slot to go to.
    QVERIFY(!m_window->acceptDrops());
}

void WindowTest::dropRefusesWhatLoadRefuses()
{
    DialogScript dialogs;
    dialogs.pressOk();
    // The file goes through the same check as one picked with a Load button, so the message title
    // matches that of failedLoadGivesTheReason().
    m_driver->drop("f_BlueChannel", {path("notes.txt")});
    QVERIFY(dialogs.finished());
    QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Invalid image"));
    QVERIFY(!m_inspect->slot(TextureChannel::Blue).hasTexture);
    // With no slot filled there is nothing to pack, so the main preview must still have no
    // picture.
    QVERIFY(m_driver->label("img_MainPreview")->pixmap().isNull());
}

void WindowTest::dropSeveralOnThePreview()
{
    DialogScript dialogs;
    dialogs.pressOk(); // broken_ao.png and broken_metal.tga name channels but do not decode
    QVERIFY(m_driver->drop("f_PreviewPanel", {path("rock_AO.png"), path("Rock-Roughness.png"), path("rockMetallic.png"),
                                              path("rock height.png"), path("notes.txt"), path("broken_ao.png"),
                                              path("rock_gloss.png"), path("broken_metal.tga")}));
    QVERIFY(dialogs.finished());
    QVERIFY(dialogs.unexpected.isEmpty());
    // Two files fail but only one box may appear, with a line for each file in the order they were
    // dropped.
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("Invalid image"));
    QCOMPARE(dialogs.messages[0].text, QStringLiteral("These dropped files could not be loaded:"));
    const QStringList refused = dialogs.messages[0].informativeText.split(QLatin1Char('\n'));
    QCOMPARE(refused.size(), 2);
    QVERIFY2(refused[0].startsWith(QStringLiteral("broken_ao.png: Unsupported image format")), qPrintable(refused[0]));
    // "broken_metal.tga: " alone is 18 characters long, so a size above 20 means that some reason
    // follows the name, without fixing its words.
    QVERIFY2(refused[1].startsWith(QStringLiteral("broken_metal.tga: ")) && refused[1].size() > 20,
             qPrintable(refused[1]));
    QCOMPARE(m_inspect->slot(TextureChannel::Red).filePath, path("rock_AO.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Green).filePath, path("Rock-Roughness.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Blue).filePath, path("rockMetallic.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Alpha).filePath, path("rock height.png"));
    // The test never ticks the box itself: dropping a map that goes to alpha has to do it, or that
    // map would be left out of the result.
    QVERIFY(m_driver->checkBox("tggle_useAlpha")->isChecked());
    // The message sorts the files into three groups, each in drop order. broken_ao.png is listed
    // as not loaded although rock_AO.png already holds red, so a file that names a channel but
    // can't be read is kept apart from one that fits no channel.
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Loaded rock_AO.png to red, Rock-Roughness.png to green, rockMetallic.png to blue, "
                            "rock height.png to alpha; no channel for notes.txt, rock_gloss.png; "
                            "not loaded: broken_ao.png, broken_metal.tga"));
}

void WindowTest::shortcuts()
{
    QCOMPARE(m_driver->button("btn_RedLoad")->toolTip(), QStringLiteral("Load the red channel's map (Ctrl+1)"));
    QCOMPARE(m_driver->button("btn_Export")->toolTip(), QStringLiteral("Export the packed texture (Ctrl+E)"));
    // Overwrite has no target before the first export. Further down the same tooltip has to hold
    // the path of the exported file.
    QVERIFY(m_driver->button("btn_overwrite")->toolTip().isEmpty());

    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < 3; ++i) {
        DialogScript dialogs;
        // The script has to be in place before the key is pressed, because the shortcut opens a
        // modal dialog that nothing else would answer.
        dialogs.chooseFile(path(QStringLiteral("map%1.png").arg(i)));
        pressShortcut(digits[i]);
        QTRY_VERIFY(dialogs.finished());
        QTRY_COMPARE(m_inspect->slot(TextureChannel(i)).filePath, path(QStringLiteral("map%1.png").arg(i)));
    }
    {
        DialogScript dialogs;
        dialogs.chooseFile(path("map3.png"));
        // Ticked before Ctrl+4 so that the alpha slot is in use when its shortcut is pressed.
        m_driver->toggle("tggle_useAlpha");
        pressShortcut(Qt::Key_4);
        QTRY_COMPARE(m_inspect->slot(TextureChannel::Alpha).filePath, path("map3.png"));
    }

    pressShortcut(Qt::Key_S); // Overwrite is disabled: nothing happens
    // That nothing happens can't be polled for, so the test waits long enough for a wrongly
    // started overwrite to show up before it looks at the export path.
    QTest::qWait(200);
    QVERIFY(m_inspect->lastExportPath().isEmpty());
    {
        DialogScript dialogs;
        // An export that succeeds opens two windows, the file dialog and then a confirmation, so
        // the script needs both answers in this order.
        dialogs.chooseFile(path("shortcut.png")).pressOk();
        pressShortcut(Qt::Key_E);
        QTRY_VERIFY(dialogs.finished());
    }
    QCOMPARE(m_inspect->lastExportPath(), path("shortcut.png"));
    QCOMPARE(m_driver->button("btn_overwrite")->toolTip(), path("shortcut.png"));
    // Changes the red channel after the export, so the overwrite has a new result to write and the
    // file can be current again only if Ctrl+S did its work.
    m_driver->toggle("tggle_RedInvert");
    pressShortcut(Qt::Key_S);
    QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Overwritten: shortcut.png"));
    QVERIFY(m_inspect->lastExportCurrent());
}

// Loading and exporting each remember the folder they last succeeded in, across sessions.
void WindowTest::dialogsStartInTheFolderLastUsed()
{
    // Taken as an absolute path because dialogFolder() reports that form, and the two are compared
    // as text.
    const QString other = QDir(path("other")).absolutePath();
    m_driver->load("btn_RedLoad", path("other/small.png"));
    QCOMPARE(dialogFolder("btn_GreenLoad"), other);
    // Nothing has been exported yet, and a load must not decide where exports start.
    QVERIFY(dialogFolder("btn_Export") != other);
    {
        DialogScript dialogs;
        // The export goes to the top folder while the load came from "other", so after the restart
        // each dialog has to find its own folder.
        dialogs.chooseFile(path("exported.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    QVERIFY(QFileInfo::exists(path("exported.png")));

    newSession();
    QCOMPARE(dialogFolder("btn_GreenLoad"), other);
    QCOMPARE(dialogFolder("btn_Export"), QDir(m_dir.path()).absolutePath());
}

// An export that fails (here into /proc, where no file can be made) leaves the remembered
// folder as it was; so does a load that fails.
void WindowTest::failedExportRemembersNoFolder()
{
    // Gives the export something to write, and makes the top folder the one remembered for
    // loading.
    m_driver->load("btn_RedLoad", path("map0.png"));
    {
        DialogScript dialogs;
        dialogs.chooseFile(path("before_failure.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
        // Proves that the first export worked and so set the folder that the failure below must
        // not replace.
        QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Export complete"));
    }
    {
        DialogScript dialogs;
        dialogs.chooseFile(QStringLiteral("/proc/x.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
        QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Export failed"));
    }
    // /proc/version can be read but is no image, so the load gets as far as the decoder and fails
    // there. If it were remembered, the Load dialog after the restart would start in /proc.
    m_driver->load("btn_GreenLoad", QStringLiteral("/proc/version"), 1);
    newSession();
    QCOMPARE(dialogFolder("btn_Export"), QDir(m_dir.path()).absolutePath());
    QCOMPARE(dialogFolder("btn_RedLoad"), QDir(m_dir.path()).absolutePath());
}

void WindowTest::unusableRememberedFolderIsIgnored_data()
{
    QTest::addColumn<QString>("folder");
    // Nothing creates this folder. The other rows do exist, where the system has them, but are a
    // file or belong to a kernel file system.
    QTest::newRow("gone") << path("gone");
    QTest::newRow("a file") << path("notes.txt");
    QTest::newRow("proc") << QStringLiteral("/proc");
    QTest::newRow("under proc") << QStringLiteral("/proc/self");
    QTest::newRow("sysfs") << QStringLiteral("/sys");
    QTest::newRow("devtmpfs") << QStringLiteral("/dev");
}

void WindowTest::unusableRememberedFolderIsIgnored()
{
    QFETCH(QString, folder);
    // Skips a row only if the system lacks a folder such as /proc. The last condition keeps the
    // "gone" row running: its path is missing too, but it lies in the temporary folder and is
    // meant to be missing.
    if (!QFileInfo::exists(folder) && folder.startsWith(QLatin1Char('/')) && !folder.startsWith(m_dir.path()))
        QSKIP("this system has no such folder");
    QSettings().setValue(QStringLiteral("dialogs/loadFolder"), folder);
    QSettings().setValue(QStringLiteral("dialogs/exportFolder"), folder);
    // The toolkit's dialog remembers a folder of its own too.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
        .setValue(QStringLiteral("FileDialog/lastVisited"), QUrl::fromLocalFile(folder));
    // init() opened a window before these values were stored, so a fresh one is needed that starts
    // with them.
    newSession();
    // Links are resolved so that another spelling of the same folder is caught too; /proc/self,
    // for example, is a link to the folder of the running process. For a path that doesn't exist
    // the result is empty, which is why the check below tests for that before comparing.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // Both dialogs are tried in one window, since loading and exporting have separate settings
    // keys.
    for (const char *button : {"btn_RedLoad", "btn_Export"}) {
        QString opened;
        QString toolkitFolder;
        DialogScript dialogs;
        dialogs.handle([&](QWidget *dialog) {
            opened = qobject_cast<QFileDialog *>(dialog)->directory().absolutePath();
            // What the toolkit's dialog listed first, before it was told where to start.
            toolkitFolder = QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                                .value(QStringLiteral("FileDialog/lastVisited"))
                                .toUrl()
                                .toLocalFile();
            qobject_cast<QDialog *>(dialog)->reject();
        });
        m_driver->click(button);
        QVERIFY(dialogs.finished());
        // The bad folder written above has to be gone from the toolkit's own setting by the time
        // the dialog is up, or that dialog would have listed it first.
        QVERIFY2(toolkitFolder != folder, qPrintable(toolkitFolder));
        QVERIFY2(opened != folder && (canonical.isEmpty() || QFileInfo(opened).canonicalFilePath() != canonical),
                 qPrintable(button + QStringLiteral(" opened in ") + opened));
        QVERIFY(!opened.startsWith(QStringLiteral("/proc")) && !opened.startsWith(QStringLiteral("/sys")));
    }
}

// A pipe in the settings file's place would block its reader: the dialogs start at home and
// a load remembers nothing.
void WindowTest::settingsFileThatIsNotAFileIsNotRead()
{
    // Asked for while the settings are still usual ones, because the pipe has to take exactly this
    // path.
    const QString file = QSettings().fileName();
    // Closes the window that init() opened, so it can't write the settings file again while that
    // is being replaced.
    cleanup();
    // The file may not exist at all, which is just as good; only a file that can't be removed is a
    // failure.
    QVERIFY(QFile::remove(file) || !QFileInfo::exists(file));
    // mkfifo() creates no parent folders, and the settings folder may not be there yet.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
#ifdef Q_OS_UNIX
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#else
    QSKIP("no FIFOs in this system's folders");
#endif
    openWindow();
    m_driver->load("btn_RedLoad", path("other/small.png"));
    QCOMPARE(m_inspect->slot(TextureChannel::Red).filePath, path("other/small.png"));
    // The load from "other" has just succeeded, so home here means that its folder was neither
    // stored nor taken from the pipe.
    QCOMPARE(dialogFolder("btn_GreenLoad"), QDir::homePath());
    // The pipe must still be in place: a regular file here would mean that the settings had been
    // written over it.
    QVERIFY(!QFileInfo(file).isFile());
    // Removes the pipe so that the next test's init() finds an ordinary place for its settings.
    QVERIFY(QFile::remove(file));
}

// "Fill with value…" makes the slot one flat value: its thumbnail, the preview and the exported
// channel all show it; Cancel changes nothing; the menu's Load and Remove act as the buttons do.
void WindowTest::thumbnailMenuFillsLoadsAndRemoves()
{
    // Taken before anything is loaded, for comparison with the slot after Remove at the end.
    const QImage emptyGreen = m_driver->thumbnail("img_GreenPreview");
    // Returns a handler for DialogScript. The inner lambda captures by value because it runs
    // later, when this call and its arguments are gone.
    const auto fillWith = [](const QString &value, QDialogButtonBox::StandardButton answer) {
        return [value, answer](QWidget *dialog) {
            for (QWidget *widget : dialog->findChildren<QWidget *>()) {
                if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget))
                    QVERIFY2(contrastOf(widget) >= 4.5, qPrintable(widget->objectName()));
            }
            QVERIFY(contrastOf(dialog->findChild<QSpinBox *>()) >= 4.5);
            // Typed into whatever has focus, as a user types right after the dialog opens.
            QWidget *focused = dialog->focusWidget();
            QVERIFY(focused);
            QTest::keyClicks(focused, value);
            // The slider is read after typing in the other field, which shows that the two stay in
            // step. It also shows that the typed digits replaced the starting value and weren't
            // added to it.
            QCOMPARE(dialog->findChild<QSlider *>(QStringLiteral("slider_value"))->value(), value.toInt());
            // OK is given with Return from the field that has focus and Cancel with the mouse, so
            // both ways out of the dialog are used.
            if (answer == QDialogButtonBox::Ok)
                QTest::keyClick(focused, Qt::Key_Return);
            else
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(answer), Qt::LeftButton);
        };
    };
    // The component counts bytes within a pixel: 0 is red, 1 green, 2 blue and 3 alpha. A null
    // image skips both loops, so the last line has to reject it or a missing picture would pass as
    // flat.
    const auto isFlat = [](const QImage &image, int component, int value) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x)
                if (rgba.constScanLine(y)[4 * x + component] != value)
                    return false;
        return !rgba.isNull();
    };
    // A map with four different quadrants in red makes the packed result uneven, so the later
    // checks can tell green's flat value from a texture that is flat altogether.
    m_driver->load("btn_RedLoad", path("map0.png"));
    {
        DialogScript dialogs;
        dialogs.handle(fillWith(QStringLiteral("200"), QDialogButtonBox::Ok));
        QVERIFY(m_driver->chooseFromContextMenu("img_GreenPreview", QStringLiteral("Fill with value…")));
        QVERIFY2(dialogs.finished(), qPrintable(dialogs.unexpected.join(", ")));
    }
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Filled green with 200"));
    QCOMPARE(m_inspect->slot(TextureChannel::Green).image.pixelColor(0, 0).red(), 200);
    QVERIFY(isFlat(m_driver->thumbnail("img_GreenPreview"), 0, 200));
    QCOMPARE(m_driver->previewCentre().green(), 200);
    {
        DialogScript dialogs;
        // 7 differs from the 200 already in the slot, so a Cancel that applied its value would
        // show in the thumbnail.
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
    // The filled slot has no map size to go by, so the file has to come out at the chosen output
    // size.
    QCOMPARE(exported.size(), m_inspect->outputSize());
    QVERIFY(isFlat(exported, 1, 200));
    // Red is compared with its own first pixel and has to differ somewhere, which shows that
    // isFlat() can fail and that the fill touched green alone.
    QVERIFY(!isFlat(exported, 0, exported.pixelColor(0, 0).red()));

    {
        DialogScript dialogs;
        dialogs.chooseFile(path("map1.png"));
        QVERIFY(m_driver->chooseFromContextMenu("img_BluePreview", QStringLiteral("Load…")));
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(m_inspect->slot(TextureChannel::Blue).filePath, path("map1.png"));
    double menuContrast = 0;
    // Started before the menu opens, because the menu holds up the code below until it closes; the
    // timer fires in the menu's own event loop. With no popup the contrast stays 0 and the check
    // fails.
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
    // Empty again, it shows what the layout puts there, as at the start.
    QCOMPARE(m_driver->thumbnail("img_GreenPreview"), emptyGreen);
}

void WindowTest::thumbnailMenuFromTheKeyboard_data()
{
    QTest::addColumn<bool>("menuKey");
    QTest::newRow("menu key") << true;
    QTest::newRow("Shift+F10") << false;
}

// With a slot's Load button focused, the menu key (reported by the window system as a
// keyboard context menu) or Shift+F10 opens that slot's thumbnail menu.
void WindowTest::thumbnailMenuFromTheKeyboard()
{
    QFETCH(bool, menuKey);
    QPushButton *load = m_driver->button("btn_BlueLoad");
    QStringList entries;
    // Queued before the key or event is sent, since the menu blocks until it is closed. If no menu
    // opens, the list stays empty and the comparison below reports it.
    QTimer::singleShot(0, m_window, [&entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            entries.append(action->text());
        menu->close();
    });
    load->setFocus(Qt::TabFocusReason);
    if (menuKey) {
        // QTest sends only key events, and the window system is what turns the menu key into this
        // event, so it is made by hand. It is sent to the button, not the thumbnail, because that
        // is where the focus is.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, load->rect().center(),
                                load->mapToGlobal(load->rect().center()));
        QApplication::sendEvent(load, &event);
    } else {
        QTest::keyClick(load, Qt::Key_F10, Qt::ShiftModifier);
    }
    QCOMPARE(entries, QStringList({"Load…", "Fill with value…", "Remove"}));

    DialogScript dialogs;
    dialogs.handle([](QWidget *dialog) {
        QTest::keyClicks(dialog->focusWidget(), QStringLiteral("77"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    // Goes through the menu with keys alone. It opens with no entry chosen, so the first Down
    // reaches the first entry and the second Down the one wanted; a new entry above it would
    // change the count.
    QTimer::singleShot(0, m_window, [] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            QTest::keyClick(menu, Qt::Key_Down); // Load…
            QTest::keyClick(menu, Qt::Key_Down); // Fill with value…
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    // The menu closes and the value dialog opens during this one key click, so both the timer and
    // the script above must be ready first.
    QTest::keyClick(load, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(dialogs.finished());
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Filled blue with 77"));
}

// The list closes and the busy cursor shows before the new size's work starts: a timer that
// runs while the change is handled sees the busy cursor.
void WindowTest::busyWhileTheOutputSizeChanges()
{
    m_driver->load("btn_RedLoad", path("map0.png"));
    QComboBox *width = m_driver->comboBox("cb_OutputSize_width");
    // Stays as it is if the change is handled without letting events run, so the failure tells
    // that case from one where the cursor was wrong.
    QString seen = QStringLiteral("(no event loop ran)");
    QTimer::singleShot(0, m_window, [&seen] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        seen = cursor && cursor->shape() == Qt::WaitCursor ? QStringLiteral("busy") : QStringLiteral("not busy");
    });
    width->setFocus();
    // Down on a closed combo box picks the next entry, here 2048 after the 1024 a new window
    // starts with, so the change comes from the keyboard as it would for a user.
    QTest::keyClick(width, Qt::Key_Down);
    QCOMPARE(m_inspect->outputSize().width(), 2048);
    QCOMPARE(seen, QStringLiteral("busy"));
    // The busy cursor has to be taken off again by the time the change is done, or it would stay
    // over the whole application.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void WindowTest::uncheckedBoxesStandOut_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"tggle_RedIsolated", "tggle_GreenInvert", "tggle_useAlpha", "tggl_preview_b"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Measured on the box as drawn: each side of the unticked indicator's outline against the
// ground just beside the box.
void WindowTest::uncheckedBoxesStandOut()
{
    QFETCH(QString, name);
    QCheckBox *box = m_driver->checkBox(name.toLatin1().constData());
    box->setChecked(false);
    QStyleOptionButton option;
    // Fills the option with the box's own rectangle, state and font, from which the style works
    // out where it draws the indicator.
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage shot = box->grab().toImage();
    // Guards the pixel reads that follow: the loops need a side with pixels between its corners,
    // and pixelColor() needs points inside the picture.
    QVERIFY(indicator.width() > 4 && shot.rect().contains(indicator));
    const QColor ground = shot.pixelColor(indicator.right() + 2, indicator.center().y());
    const auto contrast = [&ground](const QColor &colour) {
        const double a = luminance(colour);
        const double b = luminance(ground);
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    // The weakest pixel of each side's outermost line, corners left out.
    double weakest = 100;
    // Runs along the top and bottom edges from 1 to width - 2, so for a box 16 wide it reads
    // columns 1 to 14. The start value of 100 lies above the largest possible ratio, 21, so the
    // first pixel replaces it.
    for (int i = 1; i < indicator.width() - 1; ++i) {
        weakest = std::min({weakest, contrast(shot.pixelColor(indicator.left() + i, indicator.top())),
                            contrast(shot.pixelColor(indicator.left() + i, indicator.bottom()))});
    }
    for (int i = 1; i < indicator.height() - 1; ++i) {
        weakest = std::min({weakest, contrast(shot.pixelColor(indicator.left(), indicator.top() + i)),
                            contrast(shot.pixelColor(indicator.right(), indicator.top() + i))});
    }
    // 3.0 is the WCAG minimum for the parts of a control that aren't text. Using the weakest pixel
    // means that one faint side is enough to fail.
    QVERIFY2(weakest >= 3.0, qPrintable(QString::number(weakest)));
}

// Tab from the first button visits the options panel top to bottom, then the preview's toggles.
void WindowTest::tabFollowsTheVisualOrder()
{
    // Tab passes over disabled widgets, so without the tick the alpha row would be missing from
    // the order. Overwrite is disabled before an export and so isn't in the list.
    m_driver->checkBox("tggle_useAlpha")->setChecked(true);
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_driver->button("btn_StartFromImg")->setFocus(Qt::TabFocusReason);
    QStringList visited{QStringLiteral("btn_StartFromImg")};
    // 31 presses after the starting button make 32 entries. The last has to be the starting button
    // again, which shows that the chain closes and that nothing was left out.
    for (int i = 0; i < 31; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    const QStringList expected = {
        "btn_StartFromImg", "btn_RedLoad",   "btn_RedRemove",   "tggle_RedIsolated",   "tggle_RedInvert",
        "cb_swap_red",      "btn_GreenLoad", "btn_GreenRemove", "tggle_GreenIsolated", "tggle_GreenInvert",
        "cb_swap_green",    "btn_BlueLoad",  "btn_BlueRemove",  "tggle_BlueIsolated",  "tggle_BlueInvert",
        "cb_swap_blue",     "tggle_useAlpha", "btn_AlphaLoad",  "btn_AlphaRemove",     "tggle_AlphaIsolated",
        "tggle_AlphaInvert", "cb_swap_alpha", "cb_OutputSize_width", "cb_OutputSize_height", "btn_Export",
        "btn_About",        "f_PreviewPanel", "tggl_preview_r", "tggl_preview_g", "tggl_preview_b",      "tggl_preview_a",
        "btn_StartFromImg"};
    QCOMPARE(visited, expected);
    // The options panel's rows, in the order Tab reaches them, run down the screen.
    int lastTop = -1;
    for (const char *name : {"btn_StartFromImg", "btn_RedLoad", "btn_GreenLoad", "btn_BlueLoad", "tggle_useAlpha",
                             "btn_AlphaLoad", "cb_OutputSize_width", "btn_About"}) {
        // The rows can have different parents, so their positions are compared only once they are
        // expressed in the window's coordinates.
        const int top = m_window->findChild<QWidget *>(name)->mapTo(m_window, QPoint(0, 0)).y();
        QVERIFY2(top > lastTop, name);
        lastTop = top;
    }
}

void WindowTest::hintsAfterLoading_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("useAlpha");
    // An empty hint is checked too: it means that the status bar shows no message after the load.
    QTest::addColumn<QString>("hint");
    QTest::newRow("RGBA texture, alpha off")
        << "btn_StartFromImg" << "packed_rgba.png" << false
        << "The texture has an alpha channel, which is not exported: tick Use alpha channel? to keep it";
    QTest::newRow("RGBA texture, alpha on") << "btn_StartFromImg" << "packed_rgba.png" << true << "";
    QTest::newRow("RGB texture") << "btn_StartFromImg" << "packed_rgb.png" << false << "";
    QTest::newRow("map larger than the output")
        << "btn_GreenLoad" << "large.png" << false
        << "The map is 2048 x 2048, larger than the 1024 x 1024 output: choose a larger Width and Height to keep "
           "every pixel";
    QTest::newRow("map within the output") << "btn_GreenLoad" << "map0.png" << false << "";
}

void WindowTest::hintsAfterLoading()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(bool, useAlpha);
    QFETCH(QString, hint);
    // Set before loading, because the hint is worked out for the options in force when the file
    // comes in.
    m_driver->checkBox("tggle_useAlpha")->setChecked(useAlpha);
    m_driver->load(button.toLatin1().constData(), path(file));
    QCOMPARE(m_window->statusBar()->currentMessage(), hint);
}

// The style sheets the code sets take their colours from the palette; the texts the widgets
// end up with are those they always had.
void WindowTest::codeStyleSheetsKeepTheirTexts()
{
    // Compared as exact text, so a changed space or order of rules fails as well as a changed
    // colour.
    QCOMPARE(m_driver->button("btn_overwrite")->styleSheet(),
             QStringLiteral("QPushButton { background-color: rgb(255, 253, 255); color: rgb(30, 30, 30); }"
                            "QPushButton:disabled { background-color: rgb(83, 83, 83); color: rgb(150, 150, 150); }"));
    QString menuStyle;
    // The menu's style can be read only while it is open, so the timer copies it and closes the
    // menu, which lets sendEvent() below return.
    QTimer::singleShot(0, m_window, [&menuStyle] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            menuStyle = menu->styleSheet();
            menu->close();
        }
    });
    QWidget *preview = m_driver->label("img_MainPreview");
    const QPoint centre = preview->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, preview->mapToGlobal(centre));
    QApplication::sendEvent(preview, &event);
    QCOMPARE(menuStyle, QStringLiteral("QMenu { background-color: rgb(45, 45, 45); color: rgb(235, 235, 235); "
                                       "border: 1px solid rgb(100, 100, 100); }"
                                       "QMenu::item { padding: 4px 20px; }"
                                       "QMenu::item:selected { background-color: rgb(90, 90, 90); }"));
    QString dialogStyle;
    DialogScript dialogs;
    dialogs.handle([&dialogStyle](QWidget *dialog) {
        // Copied as text inside the handler, because the dialog may be gone once click() returns.
        dialogStyle = dialog->styleSheet();
        qobject_cast<QDialog *>(dialog)->reject();
    });
    m_driver->click("btn_RedLoad");
    QVERIFY(dialogs.finished());
    QCOMPARE(dialogStyle,
             QStringLiteral("QWidget { background-color: rgb(45, 45, 45); color: rgb(235, 235, 235); }"
                            "QAbstractItemView, QLineEdit, QComboBox { background-color: rgb(30, 30, 30); "
                            "selection-background-color: rgb(116, 48, 241); selection-color: rgb(255, 255, 255); }"
                            "QPushButton { background-color: rgb(70, 70, 70); border: 1px solid rgb(100, 100, 100); "
                            "padding: 4px 12px; }"
                            "QPushButton:disabled { color: rgb(185, 185, 185); }"));
}

// "Export 16 bits per channel" in the preview's menu: remembered, shown on the information
// line, a 16-bit PNG equal sample by sample to the 16-bit pack of the slots; TGA stays 8-bit
// and says so, and an 8-bit export of a 16-bit source says that too.
void WindowTest::previewMenuExportsSixteenBits()
{
    QImage deep(48, 48, QImage::Format_Grayscale16);
    // The values run from 1 to 61100 + 799 + 1 = 61900, within 16 bits. Most aren't multiples of
    // 257, as 1301 at x = 1, y = 0 isn't, so a detour through 8 bits would change them.
    for (int y = 0; y < deep.height(); ++y) {
        for (int x = 0; x < deep.width(); ++x)
            reinterpret_cast<quint16 *>(deep.scanLine(y))[x] = quint16(x * 1300 + y * 17 + 1);
    }
    QVERIFY(deep.save(path("rock_height.png")));
    m_driver->load("btn_RedLoad", path("rock_height.png"));
    m_driver->load("btn_GreenLoad", path("map1.png"));
    // A small output keeps the comparison of every sample quick and gives the sizes on the
    // information line simple numbers.
    m_driver->choose("cb_OutputSize_width", QStringLiteral("256"));
    m_driver->choose("cb_OutputSize_height", QStringLiteral("256"));
    // 256 x 256 x 3 bytes are 196608, or 0.1875 MB, shown as 0.19. Two bytes per sample double
    // that to 0.375, shown as 0.38, and a fourth channel makes exactly 0.50.
    QVERIFY2(m_driver->infoLine(1).contains("Format: RGB8 | Uncompressed: 0.19 MB"), qPrintable(m_driver->infoLine(1)));

    const QString item = QStringLiteral("Export 16 bits per channel");
    QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", item));
    QVERIFY(m_window->findChild<QAction *>("action_exportSixteenBits")->isChecked());
    // Stored as soon as it is ticked and not when the window closes.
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
    // The expected image is packed afresh from the slots, so the file is compared with the 16-bit
    // pack itself and not with the window's 8-bit preview.
    const QImage expected = TextureProcessor::buildPackedTexture16(
        m_inspect->slot(TextureChannel::Red), m_inspect->slot(TextureChannel::Green),
        m_inspect->slot(TextureChannel::Blue), m_inspect->slot(TextureChannel::Alpha), QSize(256, 256), true);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(written.channel(c), Samples16::component(expected, c));

    {
        // The notes are in the confirmation too: the status bar's word times out behind it.
        DialogScript dialogs;
        dialogs.chooseFile(path("flat.tga")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
        QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Export complete"));
        // The box names the file, then the notes.
        QCOMPARE(dialogs.messages.value(0).informativeText,
                 QStringLiteral("File: %1\n").arg(QDir::toNativeSeparators(path("flat.tga")))
                     + QStringLiteral("TGA holds 8 bits per channel; exported at 8\n"
                                      "rock_height.png has 16 bits per channel; packed at 8"));
    }
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Exported: flat.tga; TGA holds 8 bits per channel; exported at 8; "
                            "rock_height.png has 16 bits per channel; packed at 8"));
    // Falling back to 8 bits must still write the very texture the window holds, so the comparison
    // is exact.
    QCOMPARE(QImage(path("flat.tga")).convertToFormat(QImage::Format_RGBA8888), m_inspect->packedTexture());

    // Remembered by the next window; unticked, PNG is 8-bit again.
    newSession();
    QVERIFY(m_window->findChild<QAction *>("action_exportSixteenBits")->isChecked());
    // The new window has the remembered option but empty slots, so the 16-bit source is loaded
    // again.
    m_driver->load("btn_RedLoad", path("rock_height.png"));
    // The entry is a toggle, so choosing it a second time unticks it.
    QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", item));
    QVERIFY(!QSettings().value("export/sixteenBitsPerChannel").toBool());
    {
        DialogScript dialogs;
        dialogs.chooseFile(path("shallow.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    // PNG can hold 16 bits, so the note about the format is gone; the one about the source remains
    // because the option is now off.
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Exported: shallow.png; rock_height.png has 16 bits per channel; packed at 8"));
    QCOMPARE(Samples16::read(path("shallow.png")).bitDepth, 8);

    // A floating-point source's mapping shows in the status bar as it loads.
    QVERIFY(Samples16::writeExr(path("height.exr"), QSize(2, 2), {"Y"}, {-2.0f, 0.0f, 1.0f, 6.0f}, true));
    m_driver->load("btn_BlueLoad", path("height.exr"));
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("height.exr: -2 to 6 mapped onto 0 to 65535 (its own range)"));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
