/*
 * Tests editing of the four channel slots through the real widgets: loading single maps or a
 * packed texture, removing, swapping, inverting, isolating, hiding, and choosing the output size.
 * Small images of one uniform colour are written to a temporary directory once, so a single pixel
 * tells which source component ended up where. A test acts through m_driver, which also reads
 * thumbnails, preview and info lines, and checks the slots and packed texture behind them through
 * m_inspect. The window is opened before and closed after each test or data row, and the default
 * locale is reset along with it.
 */
#include "WindowFixture.h"
#include "DialogScript.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/ImageFormatPlugins.h"
#include "app/MainWindow.h"
#include "MainWindowInspector.h"
#include "TestData.h"
#include "WindowDriver.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

// Fills in ARGB32 first and lets Qt convert, so one QColor serves all formats: RGB32 drops the
// alpha, and equal components such as 77, 77, 77 keep their value in grayscale.
QImage uniformImage(const QSize &size, QImage::Format format, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image.convertToFormat(format);
}

// Lays out a PNG chunk: length, type, data, CRC, with both numbers big-endian. The length counts
// the data alone, while the CRC covers type and data. The 13 bytes of an IHDR therefore make a
// chunk of 4 + 4 + 13 + 4 = 25 bytes.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc.data());
    return chunk + body + crc;
}

// A PNG whose header claims `side` x `side` RGBA pixels and holds almost no data.
QByteArray pngClaimingSize(quint32 side)
{
    // Width and height take the first eight bytes, then come bit depth 8 and colour type 6, which
    // is RGBA. The remaining zeros select the standard compression and filter methods and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(side, header.data());
    qToBigEndian(side, header.data() + 4);
    header[8] = 8;
    header[9] = 6;
    // The chunks carry correct CRCs, so the header itself is well formed and its size claim can be
    // read. For a side of 100000 that claim amounts to 40 GB of pixels.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray(16, '\0'))
        + pngChunk("IEND", QByteArray());
}

// Indexed by slot number, the same number the tests cast to TextureChannel.
const char *const kLoadButtons[] = {"btn_RedLoad", "btn_GreenLoad", "btn_BlueLoad", "btn_AlphaLoad"};
const char *const kThumbnails[] = {"img_RedPreview", "img_GreenPreview", "img_BluePreview", "img_AlphaPreview"};

// Thumbnails are gray, so the red component stands for all three, and with uniform sources the
// centre stands for the whole picture. The image must not be null.
int centreGray(const QImage &image)
{
    return qRed(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

// The slots are data-driven where a _data() function of the same name exists; Qt Test pairs them
// by that name.
class ChannelEditingTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadIntoEachSlot_data();
    void loadIntoEachSlot();
    void startFromPackedTexture_data();
    void startFromPackedTexture();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void openDialogOffersEveryFormatRead_data();
    void openDialogOffersEveryFormatRead();
    void undecodableFileRefused_data();
    void undecodableFileRefused();
    void nonSquareWarnsThenStretches();
    void largeSourcesLoad();
    void removeKeepsSourceInformation();
    void swapMovesContent_data();
    void swapMovesContent();
    void swapSameEntryTwiceRestores();
    void swapNoneStillRefreshes();
    void invertShowsInverted();
    void isolateOneChannelAtATime();
    void isolatedEmptyAlphaIsWhite();
    void visualizeTogglesHideChannels();
    void useAlphaShowsFrameAndFormat();
    void outputSizes_data();
    void outputSizes();
    void formatByteSize_data();
    void formatByteSize();
    void decimalPointWhateverTheLocale();
    void previewFollowsWindowBothWays();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void ChannelEditingTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Fixtures are written through the toolkit, which needs our TGA writer.
    ImageFormatPlugins::ensureRegistered();
    // Square, so that loading these files raises no message about their shape.
    const QSize size(16, 16);
    QVERIFY(uniformImage(size, QImage::Format_ARGB32, QColor(200, 100, 50, 150)).save(path("rgba.png")));
    QVERIFY(uniformImage(size, QImage::Format_RGB32, QColor(10, 20, 30)).save(path("rgb.png")));
    QVERIFY(uniformImage(size, QImage::Format_Grayscale8, QColor(77, 77, 77)).save(path("gray.png")));
    // JPEG is lossy even at quality 100, which is why loadIntoEachSlot() allows a difference of 1.
    QVERIFY(uniformImage(size, QImage::Format_RGB32, QColor(128, 128, 128)).save(path("gray.jpg"), "JPG", 100));
    QVERIFY(uniformImage(size, QImage::Format_RGB32, QColor(60, 70, 80)).save(path("rgb.bmp")));
    QVERIFY(uniformImage(size, QImage::Format_ARGB32, QColor(90, 80, 70, 60)).save(path("rgba.tga")));
    // Twice as wide as high, for the tests that need the warning about non-square images.
    QVERIFY(uniformImage(QSize(512, 256), QImage::Format_RGB32, QColor(40, 50, 60)).save(path("wide.png")));

    const QByteArray pngBytes = TestData::readFile(path("rgba.png"));
    // Without this check an unreadable fixture would turn the truncated file into a second empty
    // one.
    QVERIFY(!pngBytes.isEmpty());
    const QList<QPair<QString, QByteArray>> broken = {
        {"empty.png", QByteArray()},
        {"truncated.png", pngBytes.left(pngBytes.size() / 2)},
        {"text.png", QByteArray("this is not an image\n")},
        {"claims-huge.png", pngClaimingSize(100000)},
    };
    for (const auto &[name, bytes] : broken)
        QVERIFY(TestData::writeFile(path(name), bytes));
}

void ChannelEditingTest::init()
{
    openWindow();
}

void ChannelEditingTest::cleanup()
{
    closeWindow();
    // Reset here and not at the end of the tests that change it, because a failed check returns
    // from a test early and the next one would run under the wrong locale.
    QLocale::setDefault(QLocale::c());
}

void ChannelEditingTest::loadIntoEachSlot_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("red");
    // A single map always feeds its slot from the source's red component, so that is the one value
    // listed for each file.
    const struct {
        const char *file;
        int red;
    } files[] = {{"rgba.png", 200}, {"rgb.png", 10}, {"gray.png", 77}, {"gray.jpg", 128}, {"rgb.bmp", 60}, {"rgba.tga", 90}};
    // Four slots times six files make 24 rows.
    for (int slot = 0; slot < 4; ++slot) {
        for (const auto &file : files)
            QTest::addRow("%s into %s", file.file, kLoadButtons[slot]) << slot << QString(file.file) << file.red;
    }
}

void ChannelEditingTest::loadIntoEachSlot()
{
    QFETCH(int, slot);
    QFETCH(QString, file);
    QFETCH(int, red);
    // Without alpha in the output the packed pixel has three bytes, and the byte loop below would
    // never reach the alpha slot.
    if (slot == 3)
        m_driver->toggle("tggle_useAlpha");
    QCOMPARE(m_driver->load(kLoadButtons[slot], path(file)).size(), 0);

    const ChannelState &state = m_inspect->slot(TextureChannel(slot));
    QVERIFY(state.hasTexture);
    QCOMPARE(state.filePath, path(file));
    QCOMPARE(state.sourceChannel, TextureChannel::Red);
    QVERIFY(!state.fromPackedTexture);
    QVERIFY(qAbs(centreGray(m_driver->thumbnail(kThumbnails[slot])) - red) <= 1);
    QCOMPARE(m_driver->thumbnail(kThumbnails[slot]).size(), QSize(64, 64));
    // The size on disk is asked from the file, since it depends on the encoder that wrote the
    // fixture.
    QCOMPARE(m_driver->infoLine(0), QStringLiteral("Source: 16 x 16 | Source disk: %1")
                                        .arg(m_inspect->formatByteSize(QFileInfo(path(file)).size())));

    const QImage packed = m_inspect->packedTexture();
    const uchar *pixel = packed.constScanLine(8) + 8 * (packed.depth() / 8);
    for (int c = 0; c < packed.depth() / 8; ++c) {
        // The loaded slot's byte carries the value and empty colour slots stay 0: rgb.bmp in green
        // gives 0, 60, 0.
        const int expected = c == slot ? red : (c == 3 ? 255 : 0);
        QVERIFY2(qAbs(pixel[c] - expected) <= 1, qPrintable(QString("byte %1 is %2").arg(c).arg(pixel[c])));
    }
    // Red, green and blue reach the opaque preview as they are.
    if (slot < 3) {
        const QColor shown = m_driver->previewCentre();
        const int bytes[] = {shown.red(), shown.green(), shown.blue()};
        QVERIFY(qAbs(bytes[slot] - red) <= 1);
    }
}

void ChannelEditingTest::startFromPackedTexture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("components");
    QTest::newRow("with alpha") << "rgba.png" << QList<int>{200, 100, 50, 150};
    // A file without alpha counts as fully opaque, hence 255 in the fourth slot.
    QTest::newRow("without alpha") << "rgb.png" << QList<int>{10, 20, 30, 255};
}

void ChannelEditingTest::startFromPackedTexture()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, components);
    QCOMPARE(m_driver->load("btn_StartFromImg", path(file)).size(), 0);
    for (int slot = 0; slot < 4; ++slot) {
        const ChannelState &state = m_inspect->slot(TextureChannel(slot));
        QVERIFY(state.hasTexture && state.fromPackedTexture);
        // Here each slot takes its own component, unlike a single load, where the source channel
        // is red for all of them.
        QCOMPARE(state.sourceChannel, TextureChannel(slot));
        QCOMPARE(centreGray(m_driver->thumbnail(kThumbnails[slot])), components[slot]);
    }
    // A translucent source doesn't switch alpha on by itself: the output stays at three bytes per
    // pixel until the box is toggled, although the alpha slot is already filled.
    QVERIFY(!m_driver->checkBox("tggle_useAlpha")->isChecked());
    QCOMPARE(m_inspect->packedTexture().format(), QImage::Format_RGB888);
    m_driver->toggle("tggle_useAlpha");
    const QImage packed = m_inspect->packedTexture();
    QCOMPARE(packed.format(), QImage::Format_RGBA8888);
    const uchar *pixel = packed.constScanLine(3);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(int(pixel[c]), components[c]);
}

void ChannelEditingTest::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("channel") << "btn_GreenLoad";
    QTest::newRow("packed texture") << "btn_StartFromImg";
}

void ChannelEditingTest::cancelChangesNothing()
{
    QFETCH(QString, button);
    // Fills red first, so there is a slot, a source path and an info text that a cancelled dialog
    // could disturb.
    QCOMPARE(m_driver->load("btn_RedLoad", path("rgba.png")).size(), 0);
    const QString info = m_driver->label("lbl_texInfo")->text();
    QCOMPARE(m_driver->load(qPrintable(button), QString()).size(), 0);
    QVERIFY(!m_inspect->slot(TextureChannel::Green).hasTexture);
    QCOMPARE(m_inspect->slot(TextureChannel::Red).sourceChannel, TextureChannel::Red);
    QCOMPARE(m_inspect->sourceFilePath(), path("rgba.png"));
    QCOMPARE(m_driver->label("lbl_texInfo")->text(), info);
    QCOMPARE(centreGray(m_driver->thumbnail("img_GreenPreview")), 0);
}

void ChannelEditingTest::openDialogOffersEveryFormatRead_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("a slot's Load") << "btn_GreenLoad";
    QTest::newRow("Start from packed texture") << "btn_StartFromImg";
}

// The open dialogs keep their first filter and offer every format the reader takes: a TIFF
// map, which the first filter leaves out, loads through its own entry.
void ChannelEditingTest::openDialogOffersEveryFormatRead()
{
    QFETCH(QString, button);
    const QImage gray = uniformImage(QSize(16, 16), QImage::Format_Grayscale8, QColor(90, 90, 90));
    QVERIFY(ImageFileWriter::write(path("map.tif"), gray));
    // Declared outside the block because the handler fills it by reference and it is read after
    // the script is gone.
    QStringList filters;
    {
        DialogScript dialogs;
        // Notes the filters and closes the dialog without a choice, so this first click loads
        // nothing. The cast leaves the list empty if another kind of window turns up, and the
        // checks below then fail.
        dialogs.handle([&filters](QWidget *widget) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget))
                filters = dialog->nameFilters();
            widget->close();
        });
        m_driver->click(qPrintable(button));
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(filters.value(0), QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tga)"));
    for (const char *entry : {"EXR (*.exr)", "TIF (*.tif)", "TIFF (*.tiff)", "TGA (*.tga)"})
        QVERIFY2(filters.contains(QLatin1String(entry)), qPrintable(filters.join(" | ")));

    // The second click picks the file under its own filter, as the first filter has no *.tif
    // pattern.
    DialogScript load;
    load.chooseFile(path("map.tif"), QStringLiteral("TIF (*.tif)"));
    m_driver->click(qPrintable(button));
    QVERIFY(load.finished());
    QVERIFY(load.unexpected.isEmpty());
    QCOMPARE(m_inspect->sourceFilePath(), path("map.tif"));
    // Holds for both buttons: the map is gray, so the red component a single load takes and the
    // green one a packed load takes are both 90.
    QCOMPARE(centreGray(m_driver->thumbnail("img_GreenPreview")), 90);
}

void ChannelEditingTest::undecodableFileRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("zero bytes") << "empty.png";
    QTest::newRow("truncated PNG") << "truncated.png";
    QTest::newRow("text renamed to .png") << "text.png";
    QTest::newRow("header claims 100000 x 100000") << "claims-huge.png";
}

void ChannelEditingTest::undecodableFileRefused()
{
    QFETCH(QString, file);
    // A good map goes in first, because a refused file must leave the old content in place and not
    // just an empty slot.
    QCOMPARE(m_driver->load("btn_BlueLoad", path("gray.png")).size(), 0);
    // Both ways of loading are tried in turn on the same window, so the second also runs after a
    // refusal.
    for (const char *button : {"btn_BlueLoad", "btn_StartFromImg"}) {
        const QList<SeenMessage> seen = m_driver->load(button, path(file), 1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].icon, QMessageBox::Warning);
        QCOMPARE(seen[0].title, QStringLiteral("Invalid image"));
        QCOMPARE(seen[0].text, QStringLiteral("The selected file could not be loaded."));
        QCOMPARE(m_inspect->slot(TextureChannel::Blue).filePath, path("gray.png"));
        // A packed load would fill red, so an empty red slot shows that nothing was taken over
        // from the broken file.
        QVERIFY(!m_inspect->slot(TextureChannel::Red).hasTexture);
        QCOMPARE(m_inspect->sourceFilePath(), path("gray.png"));
        QCOMPARE(centreGray(m_driver->thumbnail("img_BluePreview")), 77);
    }
}

void ChannelEditingTest::nonSquareWarnsThenStretches()
{
    const QList<SeenMessage> seen = m_driver->load("btn_BlueLoad", path("wide.png"), 1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Warning);
    QCOMPARE(seen[0].title, QStringLiteral("Non-square texture"));
    QCOMPARE(seen[0].text, QStringLiteral("The image is 512 x 256 pixels and is not square.\n"));
    // Compares the beginning only, so the rest of the text is free to change.
    QVERIFY2(seen[0].informativeText.startsWith(QStringLiteral("It will be stretched to the 1024 x 1024 output")),
             qPrintable(seen[0].informativeText));
    const ChannelState &blue = m_inspect->slot(TextureChannel::Blue);
    QVERIFY(blue.hasTexture);
    QCOMPARE(blue.sourceChannel, TextureChannel::Red);
    const QImage packed = m_inspect->packedTexture();
    QCOMPARE(packed.size(), QSize(1024, 1024));
    // The corners tell stretching from fitting: kept in proportion, 512 x 256 would become 1024 x
    // 512 and leave bands at top and bottom, where all four corners lie. The 40 is the source's
    // red, now in blue.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1023, 1023), QPoint(1023, 0), QPoint(0, 1023)})
        QCOMPARE(QColor(packed.pixel(corner)), QColor(0, 0, 40));
    // The first 20 characters end just before the size on disk.
    QCOMPARE(m_driver->infoLine(0).left(20), QStringLiteral("Source: 512 x 256 | "));
}

void ChannelEditingTest::largeSourcesLoad()
{
    // 8192 x 8192 pixels of 4 bytes are 256 MiB once decoded.
    QImage large(8192, 8192, QImage::Format_ARGB32);
    large.fill(QColor(33, 66, 99, 132));
    QVERIFY(large.save(path("large.png"), "PNG", 0));
    // Frees the test's own copy before the window decodes the file into another one.
    large = QImage();
    QCOMPARE(m_driver->load("btn_StartFromImg", path("large.png")).size(), 0);
    QCOMPARE(m_inspect->sourceImage().size(), QSize(8192, 8192));
    QCOMPARE(centreGray(m_driver->thumbnail("img_AlphaPreview")), 132);
    // Deletes the file at once instead of keeping it until the directory goes at the end of the
    // run.
    QFile::remove(path("large.png"));
}

void ChannelEditingTest::removeKeepsSourceInformation()
{
    m_driver->load("btn_RedLoad", path("rgba.png"));
    m_driver->load("btn_GreenLoad", path("gray.png"));
    const QString firstLine = m_driver->infoLine(0);
    QVERIFY(firstLine.startsWith("Source: 16 x 16"));
    // Inverting before removing shows what a remove clears: image and path go, the inversion stays
    // with the slot.
    m_driver->toggle("tggle_GreenInvert");
    m_driver->click("btn_GreenRemove");
    const ChannelState &green = m_inspect->slot(TextureChannel::Green);
    QVERIFY(!green.hasTexture && green.image.isNull() && green.filePath.isEmpty());
    QVERIFY(green.inverted);
    QCOMPARE(m_driver->infoLine(0), firstLine);
    QCOMPARE(centreGray(m_driver->thumbnail("img_GreenPreview")), 255); // inverted empty fill
    QCOMPARE(m_driver->previewCentre().green(), 255);

    m_driver->click("btn_RedRemove");
    // The placeholder text returns only now: after green was removed, red still held a texture.
    QCOMPARE(m_driver->label("img_MainPreview")->text(), QStringLiteral("Load textures to preview"));
    QVERIFY(m_driver->label("img_MainPreview")->pixmap().isNull());
    // The info line goes on describing the last file loaded, even with no slot using it any more.
    QCOMPARE(m_driver->infoLine(0), firstLine);
}

void ChannelEditingTest::swapMovesContent_data()
{
    QTest::addColumn<bool>("redInverted");
    QTest::addColumn<bool>("greenInverted");
    QTest::newRow("plain") << false << false;
    QTest::newRow("red inverted") << true << false;
    QTest::newRow("green inverted") << false << true;
}

void ChannelEditingTest::swapMovesContent()
{
    QFETCH(bool, redInverted);
    QFETCH(bool, greenInverted);
    m_driver->load("btn_RedLoad", path("rgba.png"));
    if (redInverted)
        m_driver->toggle("tggle_RedInvert");
    if (greenInverted)
        m_driver->toggle("tggle_GreenInvert");
    // Hides alpha and isolates blue beforehand, as these two settings belong to the position and
    // must not travel with a swap.
    m_driver->toggle("tggl_preview_a");
    m_driver->toggle("tggle_BlueIsolated");
    m_driver->choose("cb_swap_red", "Swap To Green");

    const ChannelState &red = m_inspect->slot(TextureChannel::Red);
    const ChannelState &green = m_inspect->slot(TextureChannel::Green);
    QVERIFY(!red.hasTexture && red.image.isNull());
    // Inversion travels with the content, even when that content is empty: red takes over green's
    // flag and the other way round.
    QCOMPARE(red.inverted, greenInverted);
    // The source channel moves as well, so each of the two slots now names the other one.
    QCOMPARE(red.sourceChannel, TextureChannel::Green);
    QVERIFY(green.hasTexture);
    QCOMPARE(green.filePath, path("rgba.png"));
    QCOMPARE(green.inverted, redInverted);
    QCOMPARE(green.sourceChannel, TextureChannel::Red);
    QCOMPARE(m_driver->checkBox("tggle_RedInvert")->isChecked(), greenInverted);
    QCOMPARE(m_driver->checkBox("tggle_GreenInvert")->isChecked(), redInverted);
    QCOMPARE(m_driver->comboBox("cb_swap_red")->currentText(), QStringLiteral("Swap To Green"));
    // An inverted 200 becomes 255 - 200 = 55.
    QCOMPARE(centreGray(m_driver->thumbnail("img_GreenPreview")), redInverted ? 55 : 200);
    // Red is empty after the swap, so its thumbnail shows the fill, 0 or inverted 255.
    QCOMPARE(centreGray(m_driver->thumbnail("img_RedPreview")), greenInverted ? 255 : 0);
    const TextureChannel channels[] = {TextureChannel::Red, TextureChannel::Green, TextureChannel::Blue,
                                       TextureChannel::Alpha};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_inspect->slot(channels[i]).channel, channels[i]);
        // Index 2 is blue and 3 is alpha, the two slots set up before the swap.
        QCOMPARE(m_inspect->slot(channels[i]).isolated, i == 2);
        QCOMPARE(m_inspect->slot(channels[i]).previewVisible, i != 3);
    }
}

void ChannelEditingTest::swapSameEntryTwiceRestores()
{
    m_driver->load("btn_StartFromImg", path("rgba.png"));
    m_driver->choose("cb_swap_red", "Swap To Green");
    QCOMPARE(m_inspect->slot(TextureChannel::Red).sourceChannel, TextureChannel::Green);
    QCOMPARE(centreGray(m_driver->thumbnail("img_RedPreview")), 100);
    // The entry is already the current one, so the box's index doesn't change. The window has to
    // react to the pick itself, or the second swap would not happen.
    m_driver->choose("cb_swap_red", "Swap To Green");
    QCOMPARE(m_inspect->slot(TextureChannel::Red).sourceChannel, TextureChannel::Red);
    QCOMPARE(m_inspect->slot(TextureChannel::Green).sourceChannel, TextureChannel::Green);
    QCOMPARE(centreGray(m_driver->thumbnail("img_RedPreview")), 200);
}

void ChannelEditingTest::swapNoneStillRefreshes()
{
    // No entry is selected at first; the placeholder is shown instead, and "None" is an entry of
    // its own.
    QCOMPARE(m_driver->comboBox("cb_swap_blue")->currentIndex(), -1);
    QCOMPARE(m_driver->comboBox("cb_swap_blue")->placeholderText(), QStringLiteral("Swap channel"));
    QStringList entries;
    for (int i = 0; i < m_driver->comboBox("cb_swap_blue")->count(); ++i)
        entries << m_driver->comboBox("cb_swap_blue")->itemText(i) + "=" +
                       m_driver->comboBox("cb_swap_blue")->itemData(i, Qt::UserRole).toString();
    // The data values number the channels from 1, with 0 for none. Blue's own number 3 is left
    // out, so an entry's position can't stand in for its data.
    QCOMPARE(entries, QStringList({"None=0", "Swap To Red=1", "Swap To Green=2", "Swap To Alpha=4"}));
    m_driver->load("btn_BlueLoad", path("gray.png"));
    m_driver->choose("cb_swap_blue", "None");
    QVERIFY(m_inspect->slot(TextureChannel::Blue).hasTexture);
    QCOMPARE(m_driver->comboBox("cb_swap_blue")->currentText(), QStringLiteral("None"));
}

void ChannelEditingTest::invertShowsInverted()
{
    // Set while the slot is still empty: the flag belongs to the slot, acts on the empty fill
    // first and then on the image loaded later, where 77 becomes 178.
    m_driver->toggle("tggle_RedInvert");
    QVERIFY(m_inspect->slot(TextureChannel::Red).inverted);
    QCOMPARE(centreGray(m_driver->thumbnail("img_RedPreview")), 255);
    m_driver->load("btn_RedLoad", path("gray.png"));
    QCOMPARE(centreGray(m_driver->thumbnail("img_RedPreview")), 255 - 77);
    QCOMPARE(m_driver->previewCentre().red(), 255 - 77);
    m_driver->toggle("tggle_RedInvert");
    QCOMPARE(m_driver->previewCentre().red(), 77);
}

void ChannelEditingTest::isolateOneChannelAtATime()
{
    m_driver->load("btn_StartFromImg", path("rgba.png"));
    // Hidden before isolating, to see that the choice survives: the preview must come back as 200,
    // 100, 0 and not with blue at 50.
    m_driver->toggle("tggl_preview_b");
    m_driver->toggle("tggle_RedIsolated");
    QCOMPARE(m_driver->previewCentre(), QColor(200, 200, 200));
    // The visibility boxes have no effect on an isolated preview, so they are disabled for as long
    // as it lasts.
    for (const char *name : {"tggl_preview_r", "tggl_preview_g", "tggl_preview_b", "tggl_preview_a"})
        QVERIFY(!m_driver->checkBox(name)->isEnabled());
    m_driver->toggle("tggle_GreenIsolated");
    QVERIFY(!m_driver->checkBox("tggle_RedIsolated")->isChecked());
    QVERIFY(m_driver->checkBox("tggle_GreenIsolated")->isChecked());
    // Compares addresses: the isolated channel is the slot itself, not a copy of it.
    QCOMPARE(m_inspect->isolatedChannel(), &m_inspect->slot(TextureChannel::Green));
    QCOMPARE(m_driver->previewCentre(), QColor(100, 100, 100));
    const QString info = m_driver->label("lbl_texInfo")->text();
    m_driver->toggle("tggle_GreenIsolated");
    QVERIFY(m_inspect->isolatedChannel() == nullptr);
    for (const char *name : {"tggl_preview_r", "tggl_preview_g", "tggl_preview_b", "tggl_preview_a"})
        QVERIFY(m_driver->checkBox(name)->isEnabled());
    QVERIFY(!m_driver->checkBox("tggl_preview_b")->isChecked());
    QCOMPARE(m_driver->previewCentre(), QColor(200, 100, 0));
    QCOMPARE(m_driver->label("lbl_texInfo")->text(), info);
}

void ChannelEditingTest::isolatedEmptyAlphaIsWhite()
{
    m_driver->load("btn_RedLoad", path("gray.png"));
    m_driver->toggle("tggle_useAlpha");
    m_driver->toggle("tggle_AlphaIsolated");
    // An empty alpha slot is filled with 255, opaque, where empty colour slots have 0. Inverting
    // turns it to 0.
    QCOMPARE(m_driver->previewCentre(), QColor(255, 255, 255));
    m_driver->toggle("tggle_AlphaInvert");
    QCOMPARE(m_driver->previewCentre(), QColor(0, 0, 0));
}

void ChannelEditingTest::visualizeTogglesHideChannels()
{
    m_driver->load("btn_StartFromImg", path("rgba.png"));
    m_driver->toggle("tggle_RedInvert");
    QCOMPARE(m_driver->previewCentre(), QColor(55, 100, 50));
    m_driver->toggle("tggl_preview_r");
    // A hidden channel shows the plain fill 0, although red is inverted and an inverted empty slot
    // would show 255.
    QCOMPARE(m_driver->previewCentre(), QColor(0, 100, 50));
    QVERIFY(!m_inspect->slot(TextureChannel::Red).previewVisible);
    QCOMPARE(centreGray(m_driver->thumbnail("img_RedPreview")), 55);
    QCOMPARE(int(m_inspect->packedTexture().constScanLine(0)[0]), 55); // still exported

    m_driver->toggle("tggle_useAlpha");
    QCOMPARE(m_driver->previewCentre().alpha(), 150);
    m_driver->toggle("tggl_preview_a");
    // Hiding alpha makes the preview opaque: this QColor has alpha 255, no longer 150.
    QCOMPARE(m_driver->previewCentre(), QColor(0, 100, 50));
    QCOMPARE(int(m_inspect->packedTexture().constScanLine(0)[3]), 150);
}

void ChannelEditingTest::useAlphaShowsFrameAndFormat()
{
    m_driver->load("btn_AlphaLoad", path("gray.png"));
    // Alpha is not part of the output yet, so the three empty colour slots give black.
    QCOMPARE(m_driver->previewCentre(), QColor(0, 0, 0));
    // The frame is not a QLabel, so the driver's label lookup finds nothing and the frame has to
    // be looked up as a plain QWidget.
    QVERIFY(m_driver->label("f_AlphaChannel") == nullptr);
    QWidget *alphaFrame = m_window->findChild<QWidget *>("f_AlphaChannel");
    QVERIFY(!alphaFrame->isVisible());
    m_driver->toggle("tggle_useAlpha");
    QVERIFY(alphaFrame->isVisible());
    // 1024 x 1024 pixels of 4 bytes are exactly 4 MB, counted in units of 1048576 bytes; without
    // alpha it is 3.
    QCOMPARE(m_driver->infoLine(1), QStringLiteral("Output: 1024 x 1024 | Format: RGBA8 | Uncompressed: 4.00 MB"));
    m_driver->toggle("tggle_useAlpha");
    QVERIFY(!alphaFrame->isVisible());
    // Switching alpha off hides the frame but keeps its texture for the next time it is switched
    // on.
    QVERIFY(m_inspect->slot(TextureChannel::Alpha).hasTexture);
    QCOMPARE(m_driver->infoLine(1), QStringLiteral("Output: 1024 x 1024 | Format: RGB8 | Uncompressed: 3.00 MB"));
}

void ChannelEditingTest::outputSizes_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QString>("line");
    QTest::newRow("4096 x 128") << "4096" << "128" << false << "Output: 4096 x 128 | Format: RGB8 | Uncompressed: 1.50 MB";
    // 128 x 128 x 3 is 49152 bytes, or 0.047 MB. This line stays in MB even for small outputs,
    // unlike formatByteSize().
    QTest::newRow("128 x 128") << "128" << "128" << false << "Output: 128 x 128 | Format: RGB8 | Uncompressed: 0.05 MB";
    QTest::newRow("4096 x 4096 RGBA") << "4096" << "4096" << true << "Output: 4096 x 4096 | Format: RGBA8 | Uncompressed: 64.00 MB";
    QTest::newRow("1024 x 512") << "1024" << "512" << false << "Output: 1024 x 512 | Format: RGB8 | Uncompressed: 1.50 MB";
}

void ChannelEditingTest::outputSizes()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, alpha);
    QFETCH(QString, line);
    QStringList items;
    for (int i = 0; i < m_driver->comboBox("cb_OutputSize_width")->count(); ++i)
        items << m_driver->comboBox("cb_OutputSize_width")->itemData(i, Qt::UserRole).toString();
    // Checks the data behind the entries, not their labels, and with it their ascending order.
    QCOMPARE(items, QStringList({"128", "256", "512", "1024", "2048", "4096"}));
    QCOMPARE(m_driver->comboBox("cb_OutputSize_height")->currentText(), QStringLiteral("1024"));

    m_driver->load("btn_RedLoad", path("gray.png"));
    if (alpha)
        m_driver->toggle("tggle_useAlpha");
    m_driver->choose("cb_OutputSize_width", width);
    m_driver->choose("cb_OutputSize_height", height);
    QCOMPARE(m_inspect->outputSize(), QSize(width.toInt(), height.toInt()));
    QCOMPARE(m_driver->infoLine(1), line);
    QCOMPARE(m_inspect->packedTexture().size(), QSize(width.toInt(), height.toInt()));
    // The picture keeps the output's proportions inside the label.
    const QSize shown = m_driver->label("img_MainPreview")->pixmap().size();
    const QSize label = m_driver->label("img_MainPreview")->size();
    // For 4096 x 128 the ratio is 32 to 1, so a label 640 wide shows a strip of 640 x 20.
    QCOMPARE(shown, QSize(width.toInt(), height.toInt()).scaled(label, Qt::KeepAspectRatio));
}

void ChannelEditingTest::formatByteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0.0 KB";
    QTest::newRow("512") << qint64(512) << "0.5 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // One byte below the change of unit: it still counts as KB and rounds up to 1024.0, while the
    // next row is the first in MB, with two decimals.
    QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
    QTest::newRow("5000000") << qint64(5000000) << "4.77 MB";
    // Shifted as a 64-bit value, since 2^31 doesn't fit into an int.
    QTest::newRow("2^31") << (qint64(1) << 31) << "2048.00 MB";
}

void ChannelEditingTest::formatByteSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(m_inspect->formatByteSize(bytes), text);
    // German writes a decimal comma, so the same text is expected only if the formatting ignores
    // the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(m_inspect->formatByteSize(bytes), text);
}

void ChannelEditingTest::decimalPointWhateverTheLocale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Builds a window of its own, since the fixture's was opened before the locale changed and its
    // first info text was made then.
    MainWindow window;
    WindowDriver driver(window);
    QCOMPARE(driver.infoLine(1), QStringLiteral("Output: 1024 x 1024 | Format: RGB8 | Uncompressed: 3.00 MB"));
    driver.load("btn_RedLoad", path("wide.png"), 1);
    // The dot is escaped, so a decimal comma fails the match.
    QVERIFY(driver.infoLine(0).contains(QRegularExpression("Source disk: \\d+\\.\\d KB$")));
}

void ChannelEditingTest::previewFollowsWindowBothWays()
{
    m_driver->load("btn_RedLoad", path("gray.png"));
    QLabel *preview = m_driver->label("img_MainPreview");
    const QSize before = preview->pixmap().size();
    m_window->resize(1600, 1200);
    // Resizing goes through the event loop, so the checks wait for it. One side growing by 100 is
    // enough, as the picture is bounded by the label's shorter side.
    QTRY_VERIFY(preview->pixmap().width() > before.width() + 100 || preview->pixmap().height() > before.height() + 100);
    m_window->resize(960, 720);
    QTRY_COMPARE(m_window->size(), QSize(960, 720));
    // Shrinking needs its own check: a QLabel takes its minimum size hint from its pixmap, and a
    // large picture can keep the layout from getting smaller.
    QTRY_VERIFY(preview->pixmap().width() <= preview->width() && preview->pixmap().height() <= preview->height());
    // The first size was taken as the window opened, so 960 x 720 has to lead back to the very
    // same picture size.
    QCOMPARE(preview->pixmap().size(), before);
}

QTEST_MAIN(ChannelEditingTest)
#include "tst_channelediting.moc"
