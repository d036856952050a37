/*
 * Exports packed textures through the main window, ExportService and ImageFileWriter, then reads
 * the files back and compares them with what the packer or the command line makes. Each test gets
 * its own temporary folder and a new window that has loaded a small source image. Dialog answers
 * are queued in a DialogScript before the click that opens the dialogs, and the results are read
 * afterwards from the window, the status bar and the folder. A fake image format that fails
 * halfway through a write, and progress listeners that refuse to go on, cover the ways an export
 * can end early.
 */
#include "WindowFixture.h"
#include "CliProcess.h"
#include "DialogScript.h"
#include "Samples16.h"
#include "pack/Packer.h"
#include "export/ExportService.h"
#include "imageio/ImageFileWriter.h"
#include "app/MainWindow.h"
#include "MainWindowInspector.h"
#include "TestData.h"
#include "WindowDriver.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtPlugin>

#include <algorithm>
#include <functional>

// An encoder that writes half an image and then fails, as a full disk would.
class FailingWriter : public QImageIOHandler
{
public:
    bool canRead() const override { return false; }
    bool read(QImage *) override { return false; }
    bool write(const QImage &) override
    {
        // These bytes reach the device before the failure is reported. A writer working straight
        // on the target file would therefore already have destroyed the old content.
        device()->write(QByteArray(1000, 'x'));
        return false;
    }
};

class FailingWriterPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "failingwriter.json")

public:
    // Claims the one format name "broken", and for writing alone, so files with other suffixes
    // still go to their usual handlers.
    Capabilities capabilities(QIODevice *, const QByteArray &format) const override
    {
        return format == "broken" ? CanWrite : Capabilities();
    }
    // The caller takes ownership of the handler, as Qt's plugin interface requires. The device
    // must be set here, because write() uses device() without a check.
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new FailingWriter;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

// Links the plugin in statically, so Qt finds it without a library file beside the test.
Q_IMPORT_PLUGIN(FailingWriterPlugin)

namespace {

// The samples of a packed texture, in the order a file holds them: row by row, pixel by pixel,
// channel by channel, three or four channels, 8 or 16 bits.
std::vector<quint16> samplesOf(const QImage &texture)
{
    // An image without an alpha channel yields three samples a pixel, even though the conversion
    // below gives it a fourth.
    const int channels = texture.hasAlphaChannel() ? 4 : 3;
    // The depth counts the bits of a whole pixel, so 64 means four channels of 16 bits.
    const bool deep = texture.depth() == 64;
    // Both target formats store red, green, blue and alpha in that order, four to a pixel. One
    // index therefore serves both depths: channel 1 of pixel 2 is at 4 * 2 + 1 = 9.
    const QImage rgba = texture.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    std::vector<quint16> samples;
    for (int y = 0; y < rgba.height(); ++y) {
        for (int x = 0; x < rgba.width(); ++x) {
            for (int c = 0; c < channels; ++c)
                samples.push_back(deep ? reinterpret_cast<const quint16 *>(rgba.constScanLine(y))[4 * x + c]
                                       : rgba.constScanLine(y)[4 * x + c]);
        }
    }
    return samples;
}

QImage patternImage(QImage::Format format)
{
    // The odd width matters: 37 RGB pixels take 111 bytes, which QImage pads to 112, so a writer
    // that ignores the padding shifts the rows. Red reaches 36 * 7 = 252 and green 22 * 11 = 242,
    // both without wrapping, while alpha stays between 0 and 102, so no pixel is opaque.
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, (x + y * 3) % 256));
    return image.convertToFormat(format);
}

} // namespace

class ExportTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cancelChangesNothing();
    void firstExportEnablesOverwrite();
    void suffixDecidesFormat();
    void nameWithoutSuffixGetsTheFiltersSuffix_data();
    void nameWithoutSuffixGetsTheFiltersSuffix();
    void unwritableNamesFail_data();
    void unwritableNamesFail();
    void overwriteAfterChange();
    void exportOverExistingAsksFirst();
    void serviceOverwrite();
    void writtenFilesDecodeExactly_data();
    void writtenFilesDecodeExactly();
    void tgaBytes();
    void failedWriteKeepsOldFile();
    void windowExportsEqualThePacker_data();
    void windowExportsEqualThePacker();
    void cancelAtAnyStepLeavesTheOldFile_data();
    void cancelAtAnyStepLeavesTheOldFile();
    void escapeCancelsALargeExport_data();
    void escapeCancelsALargeExport();
    void largeExportShowsProgressAndEqualsTheCommandLine();

private:
    QList<SeenMessage> exportAs(const QString &name, const QString &filter = QString(), int messages = 1);
    void loadLargeTexture();
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Made anew in init() and deleted in cleanup(), so the file listings in one test never see
    // another test's files.
    QTemporaryDir *m_dir = nullptr;
};

void ExportTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true); // "Export 16 bits per channel" is kept in the settings
}

void ExportTest::init()
{
    // Cleared before the window opens. The 16-bit rows of windowExportsEqualThePacker switch a
    // stored option on, and the tests after them count on finding it off.
    QSettings().clear();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QImage source(8, 8, QImage::Format_ARGB32);
    source.fill(QColor(200, 100, 50, 150));
    QVERIFY(source.save(path("source.png")));
    openWindow();
    m_driver->load("btn_StartFromImg", path("source.png"));
    // Width and height differ, so an export that exchanged them would fail the size check.
    m_driver->choose("cb_OutputSize_width", "128");
    m_driver->choose("cb_OutputSize_height", "256");
}

void ExportTest::cleanup()
{
    // The window goes first, while the folder its files came from still exists.
    closeWindow();
    delete m_dir;
}

// Runs one export and returns the message boxes it met. An empty name cancels the file dialog; any
// other is taken relative to the test's folder. `messages` is the number of boxes to answer with
// OK: the default 1 covers the closing report, whether of success or failure, and a cancelled
// dialog needs 0.
QList<SeenMessage> ExportTest::exportAs(const QString &name, const QString &filter, int messages)
{
    DialogScript dialogs;
    if (name.isEmpty())
        dialogs.cancelFileDialog();
    else
        dialogs.chooseFile(path(name), filter);
    // The answers are queued ahead of the click, since the dialogs open while the click is being
    // handled.
    for (int i = 0; i < messages; ++i)
        dialogs.pressOk();
    m_driver->click("btn_Export");
    return dialogs.allSeen();
}

void ExportTest::cancelChangesNothing()
{
    // Loading the source and choosing the size may have left a message. Without this, the check
    // for an empty status bar would say nothing about the cancelled export.
    m_window->statusBar()->clearMessage();
    QCOMPARE(exportAs(QString(), QString(), 0).size(), 0);
    QVERIFY(!m_driver->button("btn_overwrite")->isEnabled());
    QVERIFY(m_inspect->lastExportPath().isEmpty());
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
    QCOMPARE(m_driver->infoLine(2), QStringLiteral("Last export: Not exported yet"));
    // source.png comes from init(), so a list with that name alone means the cancelled export
    // wrote nothing.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"source.png"}));
}

void ExportTest::firstExportEnablesOverwrite()
{
    const QList<SeenMessage> seen = exportAs("packed.png");
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Information);
    QCOMPARE(seen[0].title, QStringLiteral("Export complete"));
    QCOMPARE(seen[0].text, QStringLiteral("The packed texture was exported."));
    QPushButton *overwrite = m_driver->button("btn_overwrite");
    QVERIFY(overwrite->isEnabled());
    QCOMPARE(overwrite->toolTip(), path("packed.png"));
    QCOMPARE(m_inspect->lastExportPath(), path("packed.png"));
    QVERIFY(m_inspect->lastExportCurrent());
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Exported: packed.png"));
    // The size in the expected text is taken from the file on disk, so the line has to describe
    // the written file and not an estimate.
    QCOMPARE(m_driver->infoLine(2), QStringLiteral("Last export: %1 (Current)")
                                        .arg(m_inspect->formatByteSize(QFileInfo(path("packed.png")).size())));
    QImage written(path("packed.png"));
    QCOMPARE(written.size(), QSize(128, 256));
    // QImage's comparison also looks at the pixel format. The file is converted first, because its
    // reader may choose another format than the packed texture's.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB888), m_inspect->packedTexture());
}

void ExportTest::suffixDecidesFormat()
{
    // The suffix typed and the filter chosen contradict each other on purpose. The file's first
    // bytes then show which of the two decided.
    QCOMPARE(exportAs("typed.png", "TGA Image (*.tga)").size(), 1);
    QCOMPARE(TestData::readFile(path("typed.png")).left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QCOMPARE(exportAs("typed.bmp", "PNG Image (*.png)").size(), 1);
    QCOMPARE(TestData::readFile(path("typed.bmp")).left(2), QByteArray("BM"));
    QCOMPARE(exportAs("typed.tga").size(), 1);
    QCOMPARE(QImageReader(path("typed.tga")).format(), QByteArray("tga"));
}

void ExportTest::nameWithoutSuffixGetsTheFiltersSuffix_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "PNG Image (*.png)" << "packed.png" << QByteArray("png");
    QTest::newRow("tga") << "TGA Image (*.tga)" << "packed.tga" << QByteArray("tga");
    QTest::newRow("bmp") << "BMP Image (*.bmp)" << "packed.bmp" << QByteArray("bmp");
}

void ExportTest::nameWithoutSuffixGetsTheFiltersSuffix()
{
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    const QList<SeenMessage> seen = exportAs("packed", filter);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Export complete"));
    QCOMPARE(m_inspect->lastExportPath(), path(written));
    QCOMPARE(QImageReader(path(written)).format(), format);
    // The suffix must be added before the file is written; a file under the bare name would mean
    // it was added too late.
    QVERIFY(!QFileInfo::exists(path("packed")));
}

void ExportTest::unwritableNamesFail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown suffix") << "packed.xyz" << "no writer for this file type";
    QTest::newRow("missing folder") << "no-such-folder/packed.png" << "No such file or directory";
}

void ExportTest::unwritableNamesFail()
{
    QFETCH(QString, name);
    // A successful export comes first, so that there is a last path and an Overwrite target which
    // the failure must leave alone.
    QCOMPARE(exportAs("first.png").size(), 1);
    const QList<SeenMessage> seen = exportAs(name);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Warning);
    QCOMPARE(seen[0].title, QStringLiteral("Export failed"));
    QCOMPARE(seen[0].text, QStringLiteral("The image could not be saved."));
    QFETCH(QString, reason);
    // The writer's own reason, then the file it could not write.
    QCOMPARE(seen[0].informativeText,
             reason + QStringLiteral("\nFile: ") + QDir::toNativeSeparators(path(name)));
    QCOMPARE(m_inspect->lastExportPath(), path("first.png"));
    QCOMPARE(m_driver->button("btn_overwrite")->toolTip(), path("first.png"));
    QVERIFY(!QFileInfo::exists(path(name)));
    // QDir sorts by name, so the expected names must be given in alphabetical order here and in
    // the other listings.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"first.png", "source.png"}));
}

void ExportTest::overwriteAfterChange()
{
    QCOMPARE(exportAs("packed.tga").size(), 1);
    const QByteArray before = TestData::readFile(path("packed.tga"));
    // No 8-bit value is its own inverse, since 255 - v = v has no whole solution. The inversion is
    // therefore sure to change the bytes compared below.
    m_driver->toggle("tggle_GreenInvert");
    QVERIFY(m_driver->infoLine(2).endsWith("(Outdated)"));
    QVERIFY(!m_inspect->lastExportCurrent());

    // The script is left empty: overwriting must ask nothing, and a dialog that did open would be
    // listed in `unexpected`.
    DialogScript dialogs;
    m_driver->click("btn_overwrite");
    // Gives the event loop a moment, so that a dialog opened with a delay is caught as well.
    QTest::qWait(20);
    QVERIFY(dialogs.unexpected.isEmpty());
    QVERIFY(m_driver->infoLine(2).endsWith("(Current)"));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Overwritten: packed.tga"));
    QVERIFY(TestData::readFile(path("packed.tga")) != before);
    QCOMPARE(QImage(path("packed.tga")).convertToFormat(QImage::Format_RGB888), m_inspect->packedTexture());

    m_driver->choose("cb_OutputSize_width", "128"); // the size already chosen still outdates
    QVERIFY(m_driver->infoLine(2).endsWith("(Outdated)"));
}

void ExportTest::exportOverExistingAsksFirst()
{
    QCOMPARE(exportAs("packed.png").size(), 1);
    m_driver->toggle("tggle_RedInvert");
    DialogScript dialogs;
    // The file dialog is followed by two message boxes, the question about replacing and the
    // closing report. That is why the count below is 2 and the report has index 1.
    dialogs.chooseFile(path("packed.png")).pressYes().pressOk();
    m_driver->click("btn_Export");
    QVERIFY(dialogs.finished());
    QCOMPARE(dialogs.messages.size(), 2);
    QCOMPARE(dialogs.messages[1].title, QStringLiteral("Export complete"));
    QCOMPARE(QImage(path("packed.png")).convertToFormat(QImage::Format_RGB888), m_inspect->packedTexture());
}

// Done, failed with the reason, or cancelled: the three states the window tells apart.
void ExportTest::serviceOverwrite()
{
    const QImage image = patternImage(QImage::Format_RGBA8888);
    const Result noPath = ExportService::writeImage(QString(), image);
    QVERIFY(noPath.failed());
    QCOMPARE(noPath.reason(), QStringLiteral("There is no previous export path."));
    // The refused call must not have created a file under some default name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"source.png"}));

    QVERIFY(TestData::writeFile(path("existing.png"), "old content"));
    QVERIFY(ExportService::writeImage(path("existing.png"), image));
    QCOMPARE(QImage(path("existing.png")).convertToFormat(QImage::Format_RGBA8888), image);
    QVERIFY(ExportService::writeImage(path("again.bmp"), image));
    const Result unknown = ExportService::writeImage(path("again.nope"), image);
    QVERIFY(unknown.failed());
    QVERIFY(!unknown.reason().isEmpty());
    // A null image fails even though the path itself could be written.
    const Result null = ExportService::writeImage(path("null.png"), QImage());
    QVERIFY(null.failed());
    QVERIFY(!null.reason().isEmpty());

    DialogScript dialogs;
    dialogs.cancelFileDialog();
    // Starts with a value so the test can see that cancelling empties the string. A caller must
    // not pass in a path it still needs.
    QString chosen = QStringLiteral("untouched");
    QVERIFY(ExportService::chooseExportPath(m_window, &chosen).isCancelled());
    QVERIFY(chosen.isEmpty());
}

void ExportTest::writtenFilesDecodeExactly_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("alpha");
    // Three suffixes, each without and with alpha, make six rows.
    for (const char *suffix : {"png", "tga", "bmp"}) {
        QTest::addRow("%s RGB", suffix) << suffix << false;
        QTest::addRow("%s RGBA", suffix) << suffix << true;
    }
}

void ExportTest::writtenFilesDecodeExactly()
{
    QFETCH(QString, suffix);
    QFETCH(bool, alpha);
    const QImage image = patternImage(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QString target = path("out." + suffix);
    QVERIFY(ExportService::writeImage(target, image));
    const QImage read(target);
    QVERIFY(!read.isNull());
    if (suffix == "bmp") {
        // BMP keeps the colour bytes.
        QCOMPARE(read.convertToFormat(QImage::Format_RGB888), image.convertToFormat(QImage::Format_RGB888));
        // The alpha of a BMP is left unchecked; the colours are all this row compares.
        return;
    }
    // For a TGA without alpha, the format its reader picks is left open, and the comparison below
    // settles the colours. PNG has to keep the absence of alpha too.
    if (alpha || suffix == "png")
        QCOMPARE(read.hasAlphaChannel(), alpha);
    QCOMPARE(read.convertToFormat(image.format()), image);
}

void ExportTest::tgaBytes()
{
    QImage image(2, 2, QImage::Format_RGBA8888);
    // The sixteen channel values all differ, so each byte in the file points to one channel of one
    // pixel.
    image.setPixelColor(0, 0, QColor(1, 2, 3, 4));
    image.setPixelColor(1, 0, QColor(5, 6, 7, 8));
    image.setPixelColor(0, 1, QColor(9, 10, 11, 12));
    image.setPixelColor(1, 1, QColor(13, 14, 15, 16));
    QVERIFY(ExportService::writeImage(path("tiny.tga"), image));
    // The lengths are passed explicitly because the literals contain zero bytes, at which a
    // QByteArray made from a plain C string would end.
    const QByteArray header("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x20\x08", 18);
    // The lower row comes first and each pixel is stored as blue, green, red, alpha. Pixel (0, 1),
    // set to 9, 10, 11, 12, therefore opens the data as 11, 10, 9, 12.
    const QByteArray pixels("\x0b\x0a\x09\x0c\x0f\x0e\x0d\x10\x03\x02\x01\x04\x07\x06\x05\x08", 16);
    // The visible text has 17 characters, and its closing zero byte makes 18.
    const QByteArray footer = QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
    QCOMPARE(TestData::readFile(path("tiny.tga")), header + pixels + footer);

    QVERIFY(ExportService::writeImage(path("tiny-rgb.tga"), image.convertToFormat(QImage::Format_RGB888)));
    const QByteArray rgb = TestData::readFile(path("tiny-rgb.tga"));
    QCOMPARE(int(rgb[16]), 24);
    QCOMPARE(int(rgb[17]), 0);
    // The pixels follow the 18-byte header. Without alpha they take 2 * 2 * 3 = 12 bytes, in the
    // same order as above.
    QCOMPARE(rgb.mid(18, 12), QByteArray("\x0b\x0a\x09\x0f\x0e\x0d\x03\x02\x01\x07\x06\x05", 12));
}

void ExportTest::failedWriteKeepsOldFile()
{
    // The suffix sends this file to FailingWriter, which puts out 1000 bytes and then fails.
    QVERIFY(TestData::writeFile(path("texture.broken"), "the previous export"));
    const Result broken = ExportService::writeImage(path("texture.broken"), patternImage(QImage::Format_RGB888));
    QVERIFY(broken.failed());
    QVERIFY(!broken.reason().isEmpty());
    QCOMPARE(TestData::readFile(path("texture.broken")), QByteArray("the previous export"));
    // Hidden files are listed as well, so a temporary file left behind under a dotted name would
    // be noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"source.png", "texture.broken"}));

    // The same through the window's Export button, confirming the replacement.
    DialogScript dialogs;
    dialogs.chooseFile(path("texture.broken")).pressYes().pressOk();
    m_driver->click("btn_Export");
    QVERIFY(dialogs.finished());
    QCOMPARE(dialogs.messages.last().title, QStringLiteral("Export failed"));
    // Nothing had been exported before, so the failed attempt must not leave its path as the last
    // export.
    QCOMPARE(m_inspect->lastExportPath(), QString());
    QCOMPARE(TestData::readFile(path("texture.broken")), QByteArray("the previous export"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"source.png", "texture.broken"}));
}

void ExportTest::windowExportsEqualThePacker_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("depth");
    // Two depths with seven edits each make 14 rows.
    for (const int depth : {8, 16}) {
        for (const char *edit : {"none", "invert green", "exchange red and green", "exchange an inverted red with blue",
                                 "fill blue with 128", "remove green", "load a map into alpha"})
            QTest::addRow("%s, %d bits", edit, depth) << QString::fromLatin1(edit) << depth;
    }
}

// After Start from packed texture and one edit made with the window's controls, the exported
// file holds, sample by sample, what the packer makes of the same document built here by hand,
// and the preview's cached texture is that document's 8-bit pack.
void ExportTest::windowExportsEqualThePacker()
{
    QFETCH(QString, edit);
    QFETCH(int, depth);
    const QSize size(128, 128);
    QVERIFY(TestData::noise(size, QImage::Format_ARGB32, 21).save(path("packed.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 22).save(path("map.png")));
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QStringLiteral("128"));
    m_driver->load("btn_StartFromImg", path("packed.png"));

    PackRequest expected;
    // This is the document Start from packed texture should produce: each slot reads the channel
    // of its own index from the same file. Each branch below then makes one edit twice, in the
    // window and in this request.
    for (int index = 0; index < 4; ++index) {
        expected.sources[size_t(index)].file = path("packed.png");
        expected.sources[size_t(index)].component = TextureChannel(index);
    }
    expected.size = size;
    expected.depth = depth;
    if (edit == "invert green") {
        m_driver->toggle("tggle_GreenInvert");
        expected.inverted[1] = true;
    } else if (edit == "exchange red and green") {
        m_driver->choose("cb_swap_red", QStringLiteral("Swap To Green"));
        std::swap(expected.sources[0], expected.sources[1]);
    } else if (edit == "exchange an inverted red with blue") {
        // The inversion travels with the content. Red is inverted first and then moved to blue, so
        // the expected request has inverted[2] set and inverted[0] left clear.
        m_driver->toggle("tggle_RedInvert");
        m_driver->choose("cb_swap_red", QStringLiteral("Swap To Blue"));
        std::swap(expected.sources[0], expected.sources[2]);
        expected.inverted[2] = true;
    } else if (edit == "fill blue with 128") {
        DialogScript dialogs;
        // This dialog needs a value before OK, so a handler of its own replaces the plain button
        // press.
        dialogs.handle([](QWidget *dialog) {
            dialog->findChild<QSpinBox *>(QStringLiteral("spin_value"))->setValue(128);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QVERIFY(m_driver->chooseFromContextMenu("img_BluePreview", QStringLiteral("Fill with value…")));
        QVERIFY(dialogs.finished());
        // The slot is replaced before the constant is set, so nothing of the earlier file stays
        // beside it.
        expected.sources[2] = SlotSource();
        expected.sources[2].setConstant(128);
    } else if (edit == "remove green") {
        m_driver->click("btn_GreenRemove");
        expected.sources[1] = SlotSource();
    } else if (edit == "load a map into alpha") {
        m_driver->toggle("tggle_useAlpha");
        m_driver->load("btn_AlphaLoad", path("map.png"));
        expected.sources[3].file = path("map.png");
        expected.sources[3].component = TextureChannel::Red;
        // This edit alone exports four channels. In the other rows slot 3 still names a file, but
        // useAlpha stays false and the export has three.
        expected.useAlpha = true;
    }
    if (depth == 16)
        QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", QStringLiteral("Export 16 bits per channel")));
    // value(0) gives an empty message if no box appeared, which makes the comparison fail instead
    // of reading past the list.
    QCOMPARE(exportAs("window.png").value(0).title, QStringLiteral("Export complete"));

    // The window's cache, which the preview shows, is the same document's 8-bit texture.
    PackRequest eightBits = expected;
    eightBits.depth = 8;
    QImage packed;
    QVERIFY(Packer::pack(eightBits, &packed));
    QCOMPARE(m_inspect->packedTexture(), packed);

    // `packed` is reused: from here on it holds the texture at the depth of the row instead of the
    // 8-bit one.
    const Result made = Packer::pack(expected, &packed);
    QVERIFY2(made, qPrintable(made.reason()));
    const Samples16 written = Samples16::read(path("window.png"));
    QCOMPARE(written.bitDepth, depth);
    QCOMPARE(written.size, size);
    QCOMPARE(written.channels, expected.useAlpha ? 4 : 3);
    const std::vector<quint16> wanted = samplesOf(packed);
    QCOMPARE(written.values.size(), wanted.size());
    // Compared one by one so that a failure names the place. With three channels, sample 7 is
    // channel 7 % 3 = 1 of pixel 2.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (written.values[i] != wanted[i])
            QFAIL(qPrintable(QStringLiteral("sample %1 (channel %2): %3 in the export, %4 from the packer")
                                 .arg(i).arg(i % size_t(written.channels)).arg(written.values[i]).arg(wanted[i])));
    }
}

void ExportTest::cancelAtAnyStepLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("suffix");
    for (const char *suffix : {"png", "tif", "tga", "bmp"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix);
}

// Every writer tells its progress, rising to the whole, and writes the same bytes as without
// a listener; cancelled at any step, it leaves the old file as it was and no other.
void ExportTest::cancelAtAnyStepLeavesTheOldFile()
{
    QFETCH(QString, suffix);
    const QImage image = patternImage(QImage::Format_RGBA8888);
    const QString target = path("texture." + suffix);
    // The reference, written without a listener, for checking that listening does not alter the
    // bytes.
    QVERIFY(ImageFileWriter::write(path("unheard." + suffix), image));
    QList<QPair<int, int>> steps;
    const Result heard = ImageFileWriter::write(target, image, PngWriter::Compression::Default, nullptr,
                                                [&steps](int done, int total) {
                                                    steps.append({done, total});
                                                    return true;
                                                });
    QVERIFY(heard);
    QCOMPARE(TestData::readFile(target), TestData::readFile(path("unheard." + suffix)));
    // At least a start and an end are needed for the checks below to mean anything.
    QVERIFY(steps.size() >= 2);
    QCOMPARE(steps.first().first, 0);
    QCOMPARE(steps.last().first, steps.last().second);
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY(steps[i].first >= steps[i - 1].first && steps[i].second == steps[0].second);

    QVERIFY(TestData::writeFile(target, "the previous export"));
    // Taken after the old file is in place, so the list holds it and the reference file. Each
    // cancelled write has to leave the same list.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    for (qsizetype stop = 0; stop < steps.size(); ++stop) {
        qsizetype step = 0;
        // The listener agrees `stop` times and then refuses. With stop = 2 it answers true, true,
        // false and leaves step at 3, so the count below also proves that the writer does not call
        // again after a refusal.
        const Result cancelled = ImageFileWriter::write(target, image, PngWriter::Compression::Default, nullptr,
                                                        [&step, stop](int, int) { return step++ < stop; });
        QVERIFY2(cancelled.isCancelled(), qPrintable(QStringLiteral("step %1: %2").arg(stop).arg(cancelled.reason())));
        QCOMPARE(step, stop + 1);
        QCOMPARE(TestData::readFile(target), QByteArray("the previous export"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

// A 4096 x 4096 RGBA texture of noise, whose PNG takes seconds to encode, from Start from
// packed texture with alpha used.
void ExportTest::loadLargeTexture()
{
    // Noise hardly compresses, and 4096 * 4096 * 4 makes 67,108,864 bytes of samples. That keeps
    // the encoder busy long enough for progress to be seen and Esc to arrive.
    QVERIFY(ImageFileWriter::write(path("noise.tga"), TestData::noise(QSize(4096, 4096), QImage::Format_ARGB32, 34)));
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QStringLiteral("4096"));
    m_driver->toggle("tggle_useAlpha");
    // Loading must raise no message box, since a box left open would get in the way of the export
    // that follows.
    QCOMPARE(m_driver->load("btn_StartFromImg", path("noise.tga")).size(), 0);
}

// The status bar's progress of an export to `name`: the percents it showed, in order.
class ProgressSeen : public QObject
{
public:
    // The name is escaped because its dot would otherwise match any character. The anchors keep
    // out other status messages, such as the closing "Exported:" one. arg() fills in %1 and leaves
    // the later percent sign alone, as no digit follows it.
    ProgressSeen(QStatusBar *bar, const QString &name, std::function<void()> onFirst = {})
        : m_pattern(QStringLiteral("^Exporting %1: (\\d+)% encoded \\(Esc cancels\\)$")
                        .arg(QRegularExpression::escape(name)))
    {
        // `this` is the connection's context, so the lambda, which uses this object's members, is
        // disconnected when the object goes.
        connect(bar, &QStatusBar::messageChanged, this, [this, onFirst](const QString &message) {
            const QRegularExpressionMatch match = m_pattern.match(message);
            if (!match.hasMatch())
                return;
            percents.append(match.captured(1).toInt());
            // The count is exactly 1 a single time, so onFirst runs once however many messages
            // follow.
            if (percents.size() == 1 && onFirst)
                onFirst();
        });
    }

    QList<int> percents;

private:
    QRegularExpression m_pattern;
};

void ExportTest::escapeCancelsALargeExport_data()
{
    QTest::addColumn<bool>("overOldFile");
    QTest::newRow("new file") << false;
    QTest::newRow("over an old file") << true;
}

// Esc pressed as soon as the status bar shows the first progress ends the export: no box, no
// file and no temporary file, the old file as it was, and the window as before the export.
void ExportTest::escapeCancelsALargeExport()
{
    QFETCH(bool, overOldFile);
    loadLargeTexture();
    if (overOldFile)
        QVERIFY(TestData::writeFile(path("cancelled.png"), "the previous export"));
    // Listed after the optional old file is written, so the one comparison at the end serves both
    // rows.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    const ProgressSeen progress(m_window->statusBar(), QStringLiteral("cancelled.png"), [this] {
        // The key press is queued instead of sent from within the status bar's signal. It arrives
        // through the event loop, as a user's would, which requires the export to handle events
        // while it encodes.
        QTimer::singleShot(0, m_window, [this] { QTest::keyClick(m_window, Qt::Key_Escape); });
    });
    DialogScript dialogs;
    // No OK is queued, so a closing report would turn up in `unexpected`. The single message
    // allowed below is the question about replacing the old file.
    dialogs.chooseFile(path("cancelled.png"));
    if (overOldFile)
        dialogs.pressYes();
    m_driver->click("btn_Export");
    QVERIFY(dialogs.finished());
    QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join(", ")));
    QCOMPARE(dialogs.messages.size(), overOldFile ? 1 : 0);
    // Without a progress message no Esc was sent, and the checks after this would not be about
    // cancelling.
    QVERIFY(!progress.percents.isEmpty());
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Export cancelled"));

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    if (overOldFile)
        QCOMPARE(TestData::readFile(path("cancelled.png")), QByteArray("the previous export"));
    QVERIFY(m_inspect->lastExportPath().isEmpty());
    QVERIFY(!m_driver->button("btn_overwrite")->isEnabled());
    QCOMPARE(m_driver->infoLine(2), QStringLiteral("Last export: Not exported yet"));
}

// An export left to run shows its progress from 0 to 100 % and writes what the command line
// packs of the same slots, byte for byte.
void ExportTest::largeExportShowsProgressAndEqualsTheCommandLine()
{
    loadLargeTexture();
    const ProgressSeen progress(m_window->statusBar(), QStringLiteral("window.png"));
    QCOMPARE(exportAs("window.png").value(0).title, QStringLiteral("Export complete"));
    // More than two values means that something between the start and the end was shown.
    QVERIFY(progress.percents.size() > 2);
    QCOMPARE(progress.percents.first(), 0);
    QCOMPARE(progress.percents.last(), 100);
    QVERIFY(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Exported: window.png"));

    // The file names are relative, so the program runs in the test's folder. Each slot takes the
    // matching channel of noise.tga, as the window does after loading it.
    const CliRun cli = CliProcess::run({"pack", "-r", "noise.tga:r", "-g", "noise.tga:g", "-b", "noise.tga:b", "-a",
                                        "noise.tga:a", "--alpha", "-o", "cli.png"},
                                       m_dir->path());
    QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
    const QByteArray written = TestData::readFile(path("window.png"));
    // Rules out two empty results passing as equal.
    QVERIFY(!written.isEmpty());
    QVERIFY(written == TestData::readFile(path("cli.png")));
}

// Classes with Q_OBJECT are defined in this source itself, so moc's output has to be included
// after them.
QTEST_MAIN(ExportTest)
#include "tst_export.moc"
