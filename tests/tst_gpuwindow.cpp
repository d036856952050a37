/*
 * Checks the preview's texture choices by doing the same work twice, once through the window and
 * once through the command line, and comparing bytes or pixels. init() gives each test or data row
 * cleared settings, a fresh folder with four noise maps and an open window, and cleanup() closes
 * that window before it deletes the folder. In between, the helpers load maps, pick menu entries
 * and export, while cliFile() packs the same PNG files in the same folder. Files written by either
 * side are also read by the tests' own parser, so that two equal but malformed files do not pass.
 */
#include "CliProcess.h"
#include "DialogScript.h"
#include "GpuTextureParser.h"
#include "MainWindowInspector.h"
#include "TestData.h"
#include "WindowDriver.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The preview menu's "GPU texture" submenu driven as a user would: typed .dds and .ktx2
// exports hold the command line's bytes for the same maps and options; the preview shows the
// decoded top level; refusals write nothing; the choices outlive the window.
class GpuWindowTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exportsEqualTheCommandLine_data();
    void exportsEqualTheCommandLine();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void previewShowsTheDecodedTopLevel_data();
    void previewShowsTheDecodedTopLevel();
    void previewFollowsTextureAndOptions();
    void infoLineNamesEncodingAndFileSize();
    void choicesAreKeptInTheSettings();

private:
    // Usable only between init() and cleanup(), since m_dir is made and deleted there.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Loads the maps `channels` names ("rgba": all four, alpha switched on) into their slots.
    void loadMaps(const QString &channels);
    // Gives false when the submenu has no such entry. Entries that can be checked flip with each
    // choice, so choosing "Preview as encoded" a second time switches it off.
    bool choose(const QString &entry) { return m_driver->chooseFromSubmenu("f_PreviewPanel", tr("GPU texture"), entry); }
    // Returns the message boxes met on the way, which the tests read for success or refusal.
    QList<SeenMessage> exportAs(const QString &name);
    // The command line's pack of the same maps; its arguments are `channels` and `options`.
    QByteArray cliFile(const QString &channels, const QStringList &options, const QString &name);
    // `decoded` as the preview label shows a picture: scaled into it, smoothly.
    QImage asShown(const QImage &decoded) const;
    QImage shown() const { return m_driver->label("img_MainPreview")->pixmap().toImage(); }

    // Owned by the fixture through a plain pointer: init() makes it anew for each data row and
    // cleanup() must delete it.
    QTemporaryDir *m_dir = nullptr;
};

namespace {

// Runs parallel to kLetters: the position of a letter there is the index of its button here, so
// both must keep the order red, green, blue, alpha.
const char *const kLoadButtons[] = {"btn_RedLoad", "btn_GreenLoad", "btn_BlueLoad", "btn_AlphaLoad"};
const QString kLetters = QStringLiteral("rgba");

// Reads the image as four bytes a pixel with red first, so `channel` runs from 0 to 3. For x = 3
// and channel 1 it takes byte 13 of the row, that pixel's green. An image of another depth must be
// converted before it comes here.
QImage grayOf(const QImage &image, int channel)
{
    QImage gray(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            gray.scanLine(y)[x] = image.constScanLine(y)[x * 4 + channel];
    }
    return gray;
}

} // namespace

void GpuWindowTest::initTestCase()
{
    // Has to come before the first init(), which already clears QSettings and opens a window.
    QStandardPaths::setTestModeEnabled(true); // the submenu's choices are kept in the settings
}

void GpuWindowTest::init()
{
    // Without this the choices of the row before would still be set, and tests that count on the
    // defaults, such as an encoding not yet picked, would depend on the order of the run.
    QSettings().clear();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Seeds 40 to 43 give r.png, g.png, b.png and a.png different noise, so a map that lands in
    // the wrong channel changes the result.
    for (int index = 0; index < 4; ++index) {
        QVERIFY(TestData::noise(QSize(128, 128), QImage::Format_Grayscale8, quint32(40 + index))
                    .save(path(kLetters.mid(index, 1) + ".png")));
    }
    openWindow();
    // cliFile() passes no size and lets pack take it from the maps; the window must therefore be
    // set to the same 128 x 128.
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QStringLiteral("128"));
}

void GpuWindowTest::cleanup()
{
    closeWindow();
    delete m_dir;
}

void GpuWindowTest::loadMaps(const QString &channels)
{
    // The button flips the alpha switch, so this relies on the window being fresh from init() with
    // alpha off. A second call with "a" in the same test would turn it off again.
    if (channels.contains(QLatin1Char('a')))
        m_driver->toggle("tggle_useAlpha");
    // For "rg" this presses btn_RedLoad with r.png and then btn_GreenLoad with g.png.
    for (const QChar letter : channels)
        m_driver->load(kLoadButtons[kLetters.indexOf(letter)], path(QString(letter) + ".png"));
}

QList<SeenMessage> GpuWindowTest::exportAs(const QString &name)
{
    // The answers are set up before the click, because the click is what opens the file dialog and
    // the message box after it.
    DialogScript dialogs;
    dialogs.chooseFile(path(name)).pressOk();
    m_driver->click("btn_Export");
    return dialogs.allSeen();
}

QByteArray GpuWindowTest::cliFile(const QString &channels, const QStringList &options, const QString &name)
{
    // "rga" becomes: pack -r r.png -g g.png -a a.png --alpha, then the options, then -o. The names
    // are relative, as the program runs inside the test's folder.
    QStringList arguments = {"pack"};
    for (const QChar letter : channels)
        arguments << "-" + QString(letter) << QString(letter) + ".png";
    if (channels.contains(QLatin1Char('a')))
        arguments << "--alpha";
    const CliRun cli = CliProcess::run(arguments + options + QStringList{"-o", name}, m_dir->path(), {}, 120000);
    // A failed run is only logged here; the caller notices it by the bytes it gets back, as
    // exportsEqualTheCommandLine() does with its check for an empty result.
    if (cli.exitCode != 0)
        qWarning("%s", qPrintable(cli.err));
    return TestData::readFile(path(name));
}

QImage GpuWindowTest::asShown(const QImage &decoded) const
{
    // Goes through QPixmap and back just as shown() does, so both pictures have had the same
    // conversions and can be compared pixel for pixel. The aspect ratio is kept: in a label of 400
    // x 300 a 128 x 128 texture becomes 300 x 300.
    const QSize label = m_driver->label("img_MainPreview")->size();
    return QPixmap::fromImage(decoded).scaled(label, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
}

void GpuWindowTest::exportsEqualTheCommandLine_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("mips");
    QTest::addColumn<int>("depth");
    // The maps of a row fit what its encoding can hold: BC4 gets red alone and BC5 red and green,
    // since more would be refused. The three qualities are spread over the encodings instead of
    // multiplied with them, which leaves 6 x 2 x 2 = 24 rows.
    const struct {
        const char *entry, *encoding, *channels, *quality;
    } kEncodings[] = {{"BC1", "bc1", "rgb", "Best"},
                      {"BC3", "bc3", "rgba", "Default"},
                      {"BC4 (red only)", "bc4", "r", "Fast"},
                      {"BC5 (red and green)", "bc5", "rg", "Default"},
                      {"BC7", "bc7", "rgba", "Fast"},
                      {"Uncompressed", "none", "rgb", "Default"}};
    for (const auto &each : kEncodings) {
        for (const char *suffix : {"dds", "ktx2"}) {
            for (const bool mips : {false, true}) {
                QTest::addRow("%s %s%s", each.encoding, suffix, mips ? " mips" : "")
                    << each.entry << each.encoding << each.channels << each.quality << suffix << mips << 8;
            }
        }
    }
    // Until an encoding is picked, 16 bits are written uncompressed, as pack writes them.
    for (const char *suffix : {"dds", "ktx2"}) {
        // An empty entry means that no encoding is chosen in the submenu at all.
        QTest::addRow("16 bits %s mips", suffix) << "" << "none" << "rgba" << "Default" << suffix << true << 16;
        QTest::addRow("16 bits Uncompressed %s", suffix) << "Uncompressed" << "none" << "rg" << "Default" << suffix << false << 16;
    }
}

// The window's file equals, byte for byte, what vantrel-cli pack writes of the same maps with
// the options the submenu names.
void GpuWindowTest::exportsEqualTheCommandLine()
{
    QFETCH(QString, entry);
    QFETCH(QString, encoding);
    QFETCH(QString, channels);
    QFETCH(QString, quality);
    QFETCH(QString, suffix);
    QFETCH(bool, mips);
    QFETCH(int, depth);
    loadMaps(channels);
    if (!entry.isEmpty())
        QVERIFY(choose(entry));
    QVERIFY(choose(quality));
    if (mips)
        QVERIFY(choose(tr("Mipmaps")));
    if (depth == 16)
        QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", QStringLiteral("Export 16 bits per channel")));
    const QList<SeenMessage> seen = exportAs("window." + suffix);
    // Exactly one message: a warning beside the success would fail the row too.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Export complete"));

    // The submenu's "Best" is the option value "best", hence the lower case.
    QStringList options = {"--encoding", encoding, "--quality", quality.toLower(), "--depth", QString::number(depth)};
    if (mips)
        options << "--mips";
    const QByteArray expected = cliFile(channels, options, "cli." + suffix);
    // Guards the comparison below, which two missing files would otherwise pass as equal.
    QVERIFY(!expected.isEmpty());
    const QByteArray written = TestData::readFile(path("window." + suffix));
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
    const ParsedTexture parsed = GpuTextureParser::parse(written);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    // With mipmaps 128 halves down to 1: 128, 64, 32, 16, 8, 4, 2, 1, which is 8 levels.
    QCOMPARE(parsed.levels.size(), mips ? 8 : 1);
    // The parser names uncompressed data by its depth, so "none" at 16 bits is expected as
    // "rgba16".
    QCOMPARE(parsed.encoding, encoding == QLatin1String("none") ? QStringLiteral("rgba%1").arg(depth) : encoding);
}

void GpuWindowTest::refusalsWriteNothing_data()
{
    // `reason` is compared with the start of the message, so a row may give just the part that
    // matters to it.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<bool>("sixteenBits");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("BC7 at 16 bits") << "BC7" << "rgb" << true << "x.dds"
                                    << "BC7 stores 8 bits per channel, and \"Export 16 bits per channel\" is on: choose "
                                       "\"Uncompressed\" under \"GPU texture\" in the preview's menu, or turn the 16 bits off.";
    QTest::newRow("BC1 at 16 bits") << "BC1" << "r" << true << "x.ktx2" << "BC1 stores 8 bits per channel";
    QTest::newRow("BC4 with a green map") << "BC4 (red only)" << "rg" << false << "x.dds"
                                          << "BC4 stores the red channel alone, and the green slot holds 'g.png': empty "
                                             "that slot, or choose another encoding under \"GPU texture\" in the preview's menu.";
    QTest::newRow("BC5 with an alpha map") << "BC5 (red and green)" << "rga" << false << "x.ktx2"
                                           << "BC5 stores the red and green channels alone, and the alpha slot holds 'a.png'";
}

// A choice the file cannot hold is refused on export with what to change; no file is written.
void GpuWindowTest::refusalsWriteNothing()
{
    QFETCH(QString, entry);
    QFETCH(QString, channels);
    QFETCH(bool, sixteenBits);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    loadMaps(channels);
    QVERIFY(choose(entry));
    if (sixteenBits)
        QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", QStringLiteral("Export 16 bits per channel")));
    const QList<SeenMessage> seen = exportAs(name);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, QMessageBox::Warning);
    QCOMPARE(seen[0].title, QStringLiteral("Export failed"));
    QVERIFY2(seen[0].informativeText.startsWith(reason), qPrintable(seen[0].informativeText));
    QVERIFY(!QFile::exists(path(name)));
    // A refused export must not be remembered as the last one either.
    QVERIFY(MainWindowInspector(*m_window).lastExportPath().isEmpty());
}

void GpuWindowTest::previewShowsTheDecodedTopLevel_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("toggle");
    // The three cases are no toggle, green alone shown in gray, and red hidden. They run for four
    // encodings, so 12 rows.
    for (const char *isolate : {"", "tggle_GreenIsolated", "tggl_preview_r"}) {
        QTest::addRow("BC1 %s", isolate) << "BC1" << "bc1" << "rgb" << isolate;
        QTest::addRow("BC5 %s", isolate) << "BC5 (red and green)" << "bc5" << "rg" << isolate;
        QTest::addRow("BC7 %s", isolate) << "BC7" << "bc7" << "rgba" << isolate;
        QTest::addRow("Uncompressed %s", isolate) << "Uncompressed" << "none" << "rgb" << isolate;
    }
}

// The preview is the command line's file's top level as the tests' own decoder reads it (the
// isolated channel of it in gray, a hidden channel at 0), scaled into the label as every
// preview is.
void GpuWindowTest::previewShowsTheDecodedTopLevel()
{
    QFETCH(QString, entry);
    QFETCH(QString, encoding);
    QFETCH(QString, channels);
    QFETCH(QString, toggle);
    loadMaps(channels);
    QVERIFY(choose(entry));
    QVERIFY(choose(tr("Preview as encoded")));
    if (!toggle.isEmpty())
        m_driver->toggle(qPrintable(toggle));

    // Neither side names a quality or mipmaps here, so the defaults of window and program have to
    // agree as well.
    const ParsedTexture parsed = GpuTextureParser::parse(cliFile(channels, {"--encoding", encoding}, "preview.dds"));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QImage expected = GpuTextureParser::decode(parsed, 0);
    QVERIFY(!expected.isNull());
    if (toggle == QLatin1String("tggle_GreenIsolated"))
        expected = grayOf(expected, 1);
    // The toggle is tested in the loop's condition, so for other rows the loop ends before its
    // first step. Byte x * 4 is the pixel's red.
    for (int y = 0; toggle == QLatin1String("tggl_preview_r") && y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            expected.scanLine(y)[x * 4] = 0;
    }
    const QImage encoded = shown();
    const QImage wanted = asShown(expected);
    QCOMPARE(encoded.size(), wanted.size());
    QVERIFY(encoded == wanted);

    // Switched off, the preview is the packed texture again, which only the block encodings change.
    QVERIFY(choose(tr("Preview as encoded")));
    const QImage packed = shown();
    QCOMPARE(packed.size(), wanted.size());
    // Compares two truths: for "none" the two previews must be equal, and for a block encoding
    // they must differ, which proves that the preview really showed the loss.
    QCOMPARE(packed == encoded, encoding == QLatin1String("none"));
}

// The encoded level kept for the preview is made again when the options or the texture change.
void GpuWindowTest::previewFollowsTextureAndOptions()
{
    loadMaps("rgb");
    QVERIFY(choose(tr("Preview as encoded")));
    // Runs the program afresh on each call and overwrites follow.dds, so it sees the maps as they
    // are on disk at that moment.
    const auto decoded = [this](const QStringList &options) {
        return GpuTextureParser::decode(GpuTextureParser::parse(cliFile("rgb", options, "follow.dds")), 0);
    };
    // No encoding has been chosen yet: for 8 bits the preview falls back to BC7.
    QVERIFY(shown() == asShown(decoded({"--encoding", "bc7"})));
    QVERIFY(choose(tr("BC1")));
    QVERIFY(shown() == asShown(decoded({"--encoding", "bc1"})));
    QVERIFY(choose(tr("Best")));
    QVERIFY(shown() == asShown(decoded({"--encoding", "bc1", "--quality", "best"})));
    // The new green map keeps its name but comes from seed 99 instead of 41. The options stay the
    // same below, so only the changed texture can make the preview differ.
    QVERIFY(QFile::remove(path("g.png")));
    QVERIFY(TestData::noise(QSize(128, 128), QImage::Format_Grayscale8, 99).save(path("g.png")));
    m_driver->load("btn_GreenLoad", path("g.png"));
    QVERIFY(shown() == asShown(decoded({"--encoding", "bc1", "--quality", "best"})));
}

// With the preview as encoded, the format names the encoding, the mips and the size of the file
// the export writes: the command line's file of the same options, as .dds until a .ktx2 export.
void GpuWindowTest::infoLineNamesEncodingAndFileSize()
{
    // The uncompressed size stays the same in all rows: 128 x 128 x 3 = 49152 bytes, 0.047 MB,
    // shown as 0.05, even where the format reads RGBA8.
    const auto line = [](const QString &format) {
        return QStringLiteral("Output: 128 x 128 | Format: %1 | Uncompressed: 0.05 MB").arg(format);
    };
    // One decimal, as the window shows it: BC7 takes 32 x 32 blocks of 16 bytes, so 16384 bytes or
    // 16.0 KB before the header is added.
    const auto size = [](qint64 bytes) { return QStringLiteral("%1 KB").arg(QString::number(bytes / 1024.0, 'f', 1)); };
    loadMaps("rg");
    QCOMPARE(m_driver->infoLine(1), line("RGB8"));
    QVERIFY(choose(tr("Preview as encoded")));
    const qint64 bc7 = cliFile("rg", {"--encoding", "bc7"}, "bc7.dds").size();
    QCOMPARE(m_driver->infoLine(1), line("BC7, " + size(bc7)));
    QVERIFY(choose(tr("BC5 (red and green)")));
    QVERIFY(choose(tr("Mipmaps")));
    const qint64 bc5 = cliFile("rg", {"--encoding", "bc5", "--mips"}, "bc5.dds").size();
    QCOMPARE(m_driver->infoLine(1), line("BC5 + mips, " + size(bc5)));
    QCOMPARE(exportAs("window.ktx2").value(0).title, QStringLiteral("Export complete"));
    const qint64 ktx2 = QFileInfo(path("window.ktx2")).size();
    // If both containers had the same size, the next check could not tell whether the line had
    // moved from .dds to .ktx2.
    QVERIFY(ktx2 != bc5);
    QCOMPARE(m_driver->infoLine(1), line("BC5 + mips, " + size(ktx2)));
    QVERIFY(choose(tr("Uncompressed")));
    QCOMPARE(m_driver->infoLine(1),
             line("RGBA8 + mips, " + size(cliFile("rg", {"--encoding", "none", "--mips"}, "none.ktx2").size())));
    // The export above was made as BC5; choosing another encoding afterwards marks its line as
    // outdated.
    QCOMPARE(m_driver->infoLine(2).right(10), QStringLiteral("(Outdated)"));
}

// A new window shows the choices of the last one, checked in the submenu.
void GpuWindowTest::choicesAreKeptInTheSettings()
{
    // Filled with the submenu's entries and their check marks. BC7 is the default already, so
    // choosing it leaves the marks as they were.
    QList<MenuEntry> seen;
    QVERIFY(m_driver->chooseFromSubmenu("f_PreviewPanel", tr("GPU texture"), tr("BC7"), &seen));
    const auto checked = [](const QList<MenuEntry> &entries) {
        QStringList texts;
        for (const MenuEntry &each : entries) {
            if (each.checked)
                texts.append(each.text);
        }
        return texts;
    };
    // In the menu's order; Mipmaps and the preview entry are missing because they start unchecked.
    QCOMPARE(checked(seen), QStringList({"BC7", "Default"}));
    for (const QString &entry : {tr("BC4 (red only)"), tr("Mipmaps"), tr("Best"), tr("Preview as encoded")})
        QVERIFY(choose(entry));
    closeWindow();
    openWindow();
    seen.clear();
    // Asking for an entry that does not exist lists the submenu without changing a choice.
    QVERIFY(!m_driver->chooseFromSubmenu("f_PreviewPanel", tr("GPU texture"), QStringLiteral("no such entry"), &seen));
    QCOMPARE(checked(seen), QStringList({"BC4 (red only)", "Mipmaps", "Best", "Preview as encoded"}));
}

// The test drives real widgets and needs the full application object; the include after it brings
// in the code moc makes for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(GpuWindowTest)
#include "tst_gpuwindow.moc"
