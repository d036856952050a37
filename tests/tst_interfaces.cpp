/*
 * Fixes signatures, field types and enum values at compile time, then runs the two ExportService
 * calls against real files and looks at the defaults of a new slot. Each data row gets its own
 * temporary folder and an open window; the row says what the save dialog answers or which file is
 * overwritten, and whether the caller passes null out-parameters. Result, message, path, pixels
 * read back and the folder's listing are then compared with the row. The dialog's answer has to be
 * scripted before the export call, since the dialog is answered while that call is running.
 */
#include "WindowFixture.h"
#include "DialogScript.h"
#include "TestData.h"
#include "about/PopupAbout.h"
#include "core/ChannelState.h"
#include "core/TextureChannel.h"
#include "core/TextureProcessor.h"
#include "export/ExportService.h"
#include "forms/ui_MainWindow.h"
#include "forms/ui_PopupAbout.h"

#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <type_traits>

// The interfaces other code is written against: the export service an embedding program
// calls, the packing core, the slot record, the windows and their forms. Each is named here
// with the exact types its callers use, so that a change of one stops this test compiling;
// the export service's calls are then made as such a caller makes them.

static_assert(std::is_same_v<decltype(&ExportService::exportImage), bool (*)(QWidget *, const QImage &, QString *, QString *)>);
// Takes no parent widget, unlike the call above: the target path comes from the caller and not
// from a dialog.
static_assert(std::is_same_v<decltype(&ExportService::overwriteImage), bool (*)(const QString &, const QImage &, QString *)>);

// The address of a static function is a plain function pointer, so turning one of these into a
// non-static member fails here as well. Default arguments are not part of the type and go
// unnoticed.
static_assert(std::is_same_v<decltype(&TextureProcessor::isValidSourceImage), bool (*)(const QImage &)>);
static_assert(std::is_same_v<decltype(&TextureProcessor::isSquareTexture), bool (*)(const QImage &)>);
static_assert(std::is_same_v<decltype(&TextureProcessor::getImageFromChannelData),
                             QImage (*)(const ChannelState &, const QSize &)>);
static_assert(std::is_same_v<decltype(&TextureProcessor::buildIsolatedPreview),
                             QImage (*)(const ChannelState &, const QSize &)>);
// The four slots share one type, so a change in their order would not be noticed here.
static_assert(std::is_same_v<decltype(&TextureProcessor::buildPackedTexture),
                             QImage (*)(const ChannelState &, const ChannelState &, const ChannelState &,
                                        const ChannelState &, const QSize &, bool)>);

static_assert(std::is_enum_v<TextureChannel> && std::is_same_v<std::underlying_type_t<TextureChannel>, int>);
// The casts work for a scoped and an unscoped enum alike; reordering the names changes the numbers
// and stops the build.
static_assert(int(TextureChannel::Red) == 0 && int(TextureChannel::Green) == 1 && int(TextureChannel::Blue) == 2
              && int(TextureChannel::Alpha) == 3);

static_assert(std::is_same_v<decltype(ChannelState::channel), TextureChannel>);
static_assert(std::is_same_v<decltype(ChannelState::sourceChannel), TextureChannel>);
static_assert(std::is_same_v<decltype(ChannelState::image), QImage>);
static_assert(std::is_same_v<decltype(ChannelState::filePath), QString>);
static_assert(std::is_same_v<decltype(ChannelState::hasTexture), bool>);
static_assert(std::is_same_v<decltype(ChannelState::inverted), bool>);
static_assert(std::is_same_v<decltype(ChannelState::isolated), bool>);
static_assert(std::is_same_v<decltype(ChannelState::previewVisible), bool>);
static_assert(std::is_same_v<decltype(ChannelState::fromPackedTexture), bool>);
static_assert(std::is_copy_constructible_v<ChannelState> && std::is_copy_assignable_v<ChannelState>);

static_assert(std::is_base_of_v<QMainWindow, MainWindow> && std::is_constructible_v<MainWindow, QWidget *>
              && std::is_default_constructible_v<MainWindow>);
static_assert(std::is_base_of_v<QDialog, PopupAbout> && std::is_constructible_v<PopupAbout, QWidget *>
              && std::is_default_constructible_v<PopupAbout>);
// Looser than the exact comparisons above: the call only has to compile with these arguments, and
// void as the result accepts whatever is returned.
static_assert(std::is_invocable_r_v<void, decltype(&Ui::MainWindow::setupUi), Ui::MainWindow &, QMainWindow *>);
static_assert(std::is_invocable_r_v<void, decltype(&Ui::MainWindow::retranslateUi), Ui::MainWindow &, QMainWindow *>);
static_assert(std::is_invocable_r_v<void, decltype(&Ui::Popup_About_Main::setupUi), Ui::Popup_About_Main &, QDialog *>);
static_assert(
    std::is_invocable_r_v<void, decltype(&Ui::Popup_About_Main::retranslateUi), Ui::Popup_About_Main &, QDialog *>);

namespace {

// Starting value for the path out-parameter, so that even the write of an empty string shows.
const QString kUntouched = QStringLiteral("untouched");
const QString kNotSaved = QStringLiteral("The image could not be saved.");
const QString kNoPath = QStringLiteral("There is no previous export path.");

QImage packedImage()
{
    // Not square, and different along each axis, so swapped axes or channels show up. The far
    // corner (8, 6) is (160, 180, 200, 207): nothing leaves 0 to 255, and this format stores
    // colours without multiplying them by alpha, so they can be compared exactly.
    QImage image(9, 7, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 20, y * 30, 200, 255 - x * y));
    return image;
}

} // namespace

class InterfacesTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exportImage_data();
    void exportImage();
    void overwriteImage_data();
    void overwriteImage();
    void slotDefaults();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void InterfacesTest::initTestCase()
{
    // Comes before the first window, so that whatever is looked up through QStandardPaths lands in
    // test locations and not in the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void InterfacesTest::init()
{
    // QtTest calls init() before each data row, so no row sees files left by another.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    openWindow();
}

void InterfacesTest::cleanup()
{
    // The window goes first, while the folder still exists; the reset then deletes the folder with
    // its files.
    closeWindow();
    m_dir.reset();
}

void InterfacesTest::exportImage_data()
{
    QTest::addColumn<QString>("chosen"); // typed into the save dialog; empty: the dialog is cancelled
    QTest::addColumn<bool>("nullOutputs"); // the caller passes null for both out-parameters
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("message");

    for (const bool nullOutputs : {false, true}) {
        // Returns the new row by reference, so that the values can be streamed into it; they must
        // follow the order and types of the columns above.
        const auto row = [nullOutputs](const char *name) -> QTestData & {
            return QTest::addRow("%s%s", name, nullOutputs ? ", null out-parameters" : "");
        };
        row("cancelled") << QString() << nullOutputs << false << QString();
        row("written") << QStringLiteral("packed.png") << nullOutputs << true << QString();
        // The last suffix decides over the filter: a PNG is expected under exactly the chosen
        // name, with no .tga added.
        row("png chosen under the TGA filter") << QStringLiteral("packed.tga.png") << nullOutputs << true << QString();
        row("unknown suffix") << QStringLiteral("packed.nope") << nullOutputs << false << kNotSaved;
        row("folder that is not there") << QStringLiteral("gone/packed.png") << nullOutputs << false << kNotSaved;
    }
}

// false with the message left empty when cancelled, false with the service's text when the write
// failed, true with the full chosen path when written; out-parameters only written on success.
void InterfacesTest::exportImage()
{
    QFETCH(QString, chosen);
    QFETCH(bool, nullOutputs);
    QFETCH(bool, written);
    QFETCH(QString, message);

    DialogScript dialogs;
    if (chosen.isEmpty())
        dialogs.cancelFileDialog();
    else
        dialogs.chooseFile(path(chosen), chosen.endsWith(".tga.png") ? QStringLiteral("TGA Image (*.tga)") : QString());
    QString errorMessage;
    QString exportedPath = kUntouched;
    const QImage image = packedImage();
    const bool result = nullOutputs ? ExportService::exportImage(m_window, image, nullptr, nullptr)
                                    : ExportService::exportImage(m_window, image, &errorMessage, &exportedPath);
    // A false result alone could also come from a call that never asked, so the scripted dialog
    // must have been used.
    QVERIFY(dialogs.finished());
    QCOMPARE(result, written);
    // With null out-parameters the two locals were never handed over and must still hold their
    // starting values.
    QCOMPARE(errorMessage, nullOutputs ? QString() : message);
    QCOMPARE(exportedPath, written && !nullOutputs ? path(chosen) : kUntouched);
    if (written) {
        // The loader may pick another pixel format, and images of different formats do not compare
        // equal.
        QCOMPARE(QImage(path(chosen)).convertToFormat(QImage::Format_RGBA8888), image);
        // Decoding alone could also accept another format under a .png name, so the signature is
        // checked too. The hex escape ends before P, which is no hex digit.
        QCOMPARE(TestData::readFile(path(chosen)).left(4), QByteArray("\x89PNG"));
    }
    // Hidden files are listed as well, so a temporary file left behind fails the row.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             written ? QStringList{chosen} : QStringList());
}

void InterfacesTest::overwriteImage_data()
{
    QTest::addColumn<QString>("target"); // empty: no previous export
    QTest::addColumn<bool>("nullImage");
    QTest::addColumn<bool>("nullMessage");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("message");

    for (const bool nullMessage : {false, true}) {
        const auto row = [nullMessage](const char *name) -> QTestData & {
            return QTest::addRow("%s%s", name, nullMessage ? ", null message" : "");
        };
        row("no previous export") << QString() << false << nullMessage << false << kNoPath;
        row("replaces the file there") << QStringLiteral("old.png") << false << nullMessage << true << QString();
        row("new bmp") << QStringLiteral("new.bmp") << false << nullMessage << true << QString();
        row("unknown suffix") << QStringLiteral("old.nope") << false << nullMessage << false << kNotSaved;
        // Aims at an existing file, to show that an image which cannot be written does not cost
        // the old export.
        row("null image") << QStringLiteral("old.png") << true << nullMessage << false << kNotSaved;
    }
}

// Writes without asking over whatever is there; a failure leaves the old file as it was.
void InterfacesTest::overwriteImage()
{
    QFETCH(QString, target);
    QFETCH(bool, nullImage);
    QFETCH(bool, nullMessage);
    QFETCH(bool, written);
    QFETCH(QString, message);

    // Both files exist in every row, so a failed write has old contents to preserve.
    for (const char *old : {"old.png", "old.nope"})
        QVERIFY(TestData::writeFile(path(old), "the previous export"));
    const QImage image = nullImage ? QImage() : packedImage();
    QString errorMessage;
    // path() of an empty name would give the folder itself, not the empty path this row needs.
    const QString file = target.isEmpty() ? QString() : path(target);
    const bool result = ExportService::overwriteImage(file, image, nullMessage ? nullptr : &errorMessage);
    QCOMPARE(result, written);
    QCOMPARE(errorMessage, nullMessage ? QString() : message);
    if (written)
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGBA8888), image);
    else if (!target.isEmpty())
        QCOMPARE(TestData::readFile(file), QByteArray("the previous export"));
    // Kept in name order to match the sorted listing: new.bmp sorts before old.nope and is
    // prepended, while old.png is already in the list.
    QStringList files{"old.nope", "old.png"};
    if (written && !files.contains(target))
        files.prepend(target);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

// A slot made as the window makes its four: its own channel, the rest at the defaults.
void InterfacesTest::slotDefaults()
{
    const ChannelState slot(TextureChannel::Blue);
    QCOMPARE(slot.channel, TextureChannel::Blue);
    // The source channel starts as Red whatever the slot's own channel is.
    QCOMPARE(slot.sourceChannel, TextureChannel::Red);
    QVERIFY(slot.image.isNull());
    QVERIFY(slot.filePath.isEmpty());
    QVERIFY(!slot.hasTexture && !slot.inverted && !slot.isolated && !slot.fromPackedTexture);
    QVERIFY(slot.previewVisible);
}

// The generated main() creates the application object first, which widgets need. The moc output
// follows because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(InterfacesTest)
#include "tst_interfaces.moc"
