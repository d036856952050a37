/*
 * Checks what a newly built main window holds and shows, that the images built into the program
 * load with the expected size and encoding, and that message boxes carry the right content and
 * style. The window tests each build their own MainWindow, so no state passes from one to the
 * next. MainWindowInspector reaches state the window's widgets don't show, while DialogScript
 * answers dialogs and records what they contained.
 */
#include "DialogScript.h"
#include "app/MainWindow.h"
#include "MainWindowInspector.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResource>
#include <QStatusBar>
#include <QTest>
#include <QtEndian>

// Qt Test runs the private slots as tests, except that a slot ending in _data only fills the table
// for its namesake, which then runs once per row. QVERIFY and QCOMPARE return from the slot on
// failure, so later lines may rely on earlier checks.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void windowStartsWithFourEmptySlots();
    void windowStartsWithDefaultsShown();
    void embeddedImagesResolve_data();
    void embeddedImagesResolve();
    void missingResourceIsNullPixmap();
    void styledMessageBox_data();
    void styledMessageBox();
};

void StartupTest::windowStartsWithFourEmptySlots()
{
    MainWindow window;
    MainWindowInspector inspect(window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(window.size(), QSize(960, 720));
    const TextureChannel channels[] = {TextureChannel::Red, TextureChannel::Green, TextureChannel::Blue,
                                       TextureChannel::Alpha};
    for (TextureChannel channel : channels) {
        const ChannelState &slot = inspect.slot(channel);
        QCOMPARE(slot.channel, channel);
        // A slot starts out reading the component it writes, so Green takes green until told
        // otherwise.
        QCOMPARE(slot.sourceChannel, channel);
        QVERIFY(slot.image.isNull());
        QVERIFY(slot.filePath.isEmpty());
        QVERIFY(!slot.hasTexture);
        QVERIFY(!slot.inverted);
        QVERIFY(!slot.isolated);
        QVERIFY(slot.previewVisible);
        QVERIFY(!slot.fromPackedTexture);
    }
    QCOMPARE(inspect.outputSize(), QSize(1024, 1024));
    QVERIFY(!inspect.lastExportCurrent());
    QVERIFY(inspect.lastExportPath().isEmpty());
    QVERIFY(inspect.sourceImage().isNull());
    QVERIFY(inspect.sourceFilePath().isEmpty());
    QVERIFY(inspect.isolatedChannel() == nullptr);

    // Built without a channel, a state falls back to Red for both its slot and its source.
    const ChannelState fresh;
    QCOMPARE(fresh.channel, TextureChannel::Red);
    QCOMPARE(fresh.sourceChannel, TextureChannel::Red);
    QVERIFY(fresh.previewVisible && !fresh.hasTexture && !fresh.inverted && !fresh.isolated);
}

void StartupTest::windowStartsWithDefaultsShown()
{
    MainWindow window;
    window.show();
    // Showing is asynchronous: this runs the event loop until the window is on screen, or fails on
    // timeout.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.minimumSize(), QSize(960, 720));
    // Widgets are found by object name, and findChild() gives null when none matches, so renaming
    // one in the window means renaming it here.
    auto *overwrite = window.findChild<QPushButton *>("btn_overwrite");
    QVERIFY(!overwrite->isEnabled());
    QVERIFY(overwrite->toolTip().isEmpty());
    QVERIFY(overwrite->styleSheet().contains("QPushButton:disabled { background-color: rgb(83, 83, 83);"));
    QCOMPARE(window.statusBar()->styleSheet(),
             QStringLiteral("QStatusBar { color: rgb(235, 235, 235); background-color: rgb(30, 30, 30); }"));
    // The toggles mirror previewVisible, which starts true in all four slots.
    for (const char *name : {"tggl_preview_r", "tggl_preview_g", "tggl_preview_b", "tggl_preview_a"}) {
        auto *toggle = window.findChild<QAbstractButton *>(name);
        QVERIFY(toggle->isChecked() && toggle->isEnabled());
    }
    auto *preview = window.findChild<QLabel *>("img_MainPreview");
    QCOMPARE(preview->text(), QStringLiteral("Load textures to preview"));
    QVERIFY(preview->pixmap().isNull());
    // 1024 x 1024 pixels at 3 bytes each are 3,145,728 bytes, shown as 3.00 MB with 1,048,576
    // bytes to the MB.
    QCOMPARE(window.findChild<QLabel *>("lbl_texInfo")->text(),
             QStringLiteral("No source texture loaded\nOutput: 1024 x 1024 | Format: RGB8 | Uncompressed: 3.00 MB\n"
                            "Last export: Not exported yet"));
}

void StartupTest::embeddedImagesResolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("logo") << ":/resources/icon_app.png" << QSize(1254, 1254);
    QTest::newRow("banner") << ":/resources/banner_app.png" << QSize(1188, 321);
    QTest::newRow("red") << ":/icons/red.png" << QSize(64, 64);
    QTest::newRow("green") << ":/icons/green.png" << QSize(64, 64);
    QTest::newRow("blue") << ":/icons/blue.png" << QSize(64, 64);
    QTest::newRow("alpha") << ":/icons/alpha.png" << QSize(64, 64);
    QTest::newRow("help") << ":/icons/resources/icon_help.png" << QSize(64, 64);
}

void StartupTest::embeddedImagesResolve()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // A pixmap that fails to load is 0 x 0, so a wrong path already fails here.
    QCOMPARE(QPixmap(path).size(), size);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 29 bytes reach just past the interlace byte: 8 of signature, 4 of chunk length, 4 of chunk
    // type, 8 of width and height, then five single-byte fields at offsets 24 to 28.
    const QByteArray header = file.read(29);
    QCOMPARE(header.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QCOMPARE(header.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(uchar(header[24])), 8); // bits per channel
    QCOMPARE(int(uchar(header[25])), 6); // colour type RGBA
    QCOMPARE(int(uchar(header[28])), 0); // not interlaced
    // QFile unpacks compressed resources silently, so only QResource can tell how the bytes are
    // stored.
    QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
}

void StartupTest::missingResourceIsNullPixmap()
{
    DialogScript dialogs;
    QLabel label;
    label.setPixmap(QPixmap(":/icons/missing.png"));
    QVERIFY(label.pixmap().isNull());
    // Gives a dialog opened from the event loop time to appear before the list is checked.
    QTest::qWait(20);
    QVERIFY(dialogs.unexpected.isEmpty());
}

void StartupTest::styledMessageBox_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("escape");
    QTest::newRow("information, OK") << int(QMessageBox::Information) << false;
    QTest::newRow("warning, OK") << int(QMessageBox::Warning) << false;
    // Escape works because QMessageBox treats a lone button as its escape button.
    QTest::newRow("warning, Escape") << int(QMessageBox::Warning) << true;
}

void StartupTest::styledMessageBox()
{
    QFETCH(int, icon);
    QFETCH(bool, escape);
    MainWindow window;
    MainWindowInspector inspect(window);
    DialogScript dialogs;
    // The answer is set before the box opens, as the checks after showMessage() expect it to be
    // closed already.
    if (escape)
        dialogs.closeWithEscape();
    else
        dialogs.pressOk();
    inspect.showMessage(QMessageBox::Icon(icon), "Some title", "Some text\n");
    QVERIFY(dialogs.finished());
    QCOMPARE(dialogs.messages.size(), 1);
    const SeenMessage &seen = dialogs.messages.first();
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(seen.title, QStringLiteral("Some title"));
    QCOMPARE(seen.text, QStringLiteral("Some text\n"));
    QCOMPARE(seen.buttonCount, 1);
    const QString style = QStringLiteral(
        "QMessageBox { background-color: rgb(30, 30, 30); }QLabel { color: rgb(235, 235, 235); }QPushButton {  "
        "color: rgb(235, 235, 235);  background-color: rgb(70, 70, 70);  border: 1px solid rgb(100, 100, 100);  "
        "padding: 5px 12px;}QPushButton:hover { background-color: rgb(90, 90, 90); }");
    // Checks the literal itself first: its spacing matters, and a character lost in an edit shows
    // up here rather than as a style mismatch.
    QCOMPARE(style.size(), 280);
    QCOMPARE(seen.styleSheet, style);
    QVERIFY(dialogs.unexpected.isEmpty());
}

// QTEST_MAIN creates the application object that widgets and pixmaps need.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
