#include "WindowFixture.h"
#include "BrokenPresets.h"
#include "CliProcess.h"
#include "DialogScript.h"
#include "Samples16.h"
#include "TestData.h"
#include "WindowDriver.h"
#include "app/MainWindow.h"
#include "base/Settings.h"
#include "pack/PresetLibrary.h"
#include "imageio/ImageFormatPlugins.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kLayoutMenu = QStringLiteral("Layout");
const QString kByFileName = QStringLiteral("By file name (occlusion, roughness, metallic, alpha)");
const char *const kInvertBoxes[] = {"tggle_RedInvert", "tggle_GreenInvert", "tggle_BlueInvert", "tggle_AlphaInvert"};
constexpr int kSide = 128; // one of the window's output sizes, so both sides pack at the maps' size

// A preset's entry in the Layout menu, built in or a file of `folder`: its name and what it
// is for.
QString entryText(const QString &name, const QString &folder)
{
    PresetLibrary library;
    const QDir files(folder);
    for (const QString &file : files.entryList({QStringLiteral("*.json")}, QDir::Files))
        library.addFile(files.filePath(file));
    const Preset *preset = library.find(name);
    return preset ? QStringLiteral("%1 \u2014 %2").arg(name, preset->description) : name;
}

QStringList texts(const QList<MenuEntry> &entries)
{
    QStringList all;
    for (const MenuEntry &entry : entries)
        all.append(entry.text);
    return all;
}

} // namespace

// Presets chosen in the preview's menu, driven as a user would, against the command line.
class WindowPresetsTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dropAndExportEqualsTheCommandLine_data();
    void dropAndExportEqualsTheCommandLine();
    void layoutDropReplacesEarlierTexture();
    void badUserPresetIsListedAndChangesNothing_data();
    void badUserPresetIsListedAndChangesNothing();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString presetsFolder() const { return Settings::folder() + QStringLiteral("/presets"); }
    // The Layout submenu's entries; the menu is closed again.
    QList<MenuEntry> layoutEntries()
    {
        QList<MenuEntry> entries;
        m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, QString(), &entries);
        return entries;
    }

    QTemporaryDir m_dir;
};

void WindowPresetsTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    ImageFormatPlugins::ensureRegistered(); // some maps are TGA files
}

void WindowPresetsTest::init()
{
    QSettings().clear();
    QDir(presetsFolder()).removeRecursively();
}

void WindowPresetsTest::cleanup()
{
    closeWindow();
    QDir(presetsFolder()).removeRecursively();
}

void WindowPresetsTest::dropAndExportEqualsTheCommandLine_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QByteArray>("presetFile"); // the user's preset file the layout comes from, or none
    QTest::addColumn<QStringList>("files"); // dropped together, spelled as artists spell them
    QTest::addColumn<QStringList>("options"); // the same maps for the command line
    QTest::addColumn<QString>("unused"); // the file the preset has no channel for; empty: none
    QTest::addColumn<int>("standIn"); // the channel a stand-in goes to, inverted; -1 for none
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("depth");

    for (const int depth : {8, 16}) {
        const auto row = [depth](const char *name) -> QTestData & { return QTest::addRow("%s, %d bits", name, depth); };
        row("gltf-orm") << QStringLiteral("gltf-orm") << QByteArray()
                        << QStringList{"Rock_AO.png", "rock-Smoothness.png", "RockMetalness.tga", "rock height.png"}
                        << QStringList{"--occlusion", "Rock_AO.png", "--smoothness", "rock-Smoothness.png",
                                       "--metallic", "RockMetalness.tga"}
                        << QStringLiteral("rock height.png") << 1 << false << depth;
        // No metallic map: the preset's default fills blue.
        row("unreal-orm") << QStringLiteral("unreal-orm") << QByteArray()
                          << QStringList{"brick_ambient_occlusion.png", "brick-gloss.png", "BrickEmission.png"}
                          << QStringList{"--occlusion", "brick_ambient_occlusion.png", "--smoothness",
                                         "brick-gloss.png"}
                          << QStringLiteral("BrickEmission.png") << 1 << false << depth;
        // No detail mask: the preset's default fills blue.
        row("unity-hdrp-mask") << QStringLiteral("unity-hdrp-mask") << QByteArray()
                               << QStringList{"Plate_Metallic.png", "plate_occ.png", "Plate-Roughness.tga",
                                              "plate_height.png"}
                               << QStringList{"--metallic", "Plate_Metallic.png", "--occlusion", "plate_occ.png",
                                              "--roughness", "Plate-Roughness.tga"}
                               << QStringLiteral("plate_height.png") << 3 << true << depth;
        row("unity-metallic-smoothness")
            << QStringLiteral("unity-metallic-smoothness") << QByteArray()
            << QStringList{"crate-metal.png", "crate_rough.png", "Crate_AO.png"}
            << QStringList{"--metallic", "crate-metal.png", "--roughness", "crate_rough.png"}
            << QStringLiteral("Crate_AO.png") << 3 << true << depth;
        // The two maps alone: green and blue, which no role uses, hold the preset's 0.
        row("unity-metallic-smoothness, metallic and gloss")
            << QStringLiteral("unity-metallic-smoothness") << QByteArray()
            << QStringList{"stone_metal.png", "stone_gloss.png"}
            << QStringList{"--metallic", "stone_metal.png", "--gloss", "stone_gloss.png"} << QString() << -1 << true
            << depth;
        // A user's preset whose green and blue take no map: its values fill them.
        row("a preset file's unused channels")
            << QStringLiteral("unused")
            << QByteArray(R"({"name": "unused", "description": "u", "channels": {
                   "r": {"role": "metallic", "default": 0}, "g": {"default": 77},
                   "b": {"default": 200}, "a": {"role": "smoothness", "inverted": ["roughness"]}}})")
            << QStringList{"wall_metal.png", "wall-roughness.png"}
            << QStringList{"--metallic", "wall_metal.png", "--roughness", "wall-roughness.png"} << QString() << 3
            << true << depth;
        // Only the roughness map: the defaults 0, 128 and 255 fill the other three channels.
        row("a preset file's defaults")
            << QStringLiteral("defaults")
            << QByteArray(R"({"name": "defaults", "description": "d", "channels": {
                   "r": {"role": "metallic", "default": 0}, "g": {"role": "roughness"},
                   "b": {"role": "occlusion", "default": 128}, "a": {"role": "height", "default": 255}}})")
            << QStringList{"tile_rough.png", "tile_emission.png"} << QStringList{"--roughness", "tile_rough.png"}
            << QStringLiteral("tile_emission.png") << -1 << true << depth;
    }
}

// Each layout chosen from the preview's menu: a drop lays the maps out as the preset does (the
// stand-in inverted, the unused map named, the defaults in the channels no map went to) and
// the export, at 8 or 16 bits, holds the samples the command line packs from the same files.
void WindowPresetsTest::dropAndExportEqualsTheCommandLine()
{
    QFETCH(QString, preset);
    QFETCH(QByteArray, presetFile);
    QFETCH(QStringList, files);
    QFETCH(QStringList, options);
    QFETCH(QString, unused);
    QFETCH(int, standIn);
    QFETCH(bool, alpha);
    QFETCH(int, depth);

    const QDir folder(path(QString(QTest::currentDataTag()).replace(QLatin1Char(','), QLatin1Char('_'))));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QStringList dropped;
    for (int i = 0; i < files.size(); ++i) {
        dropped.append(folder.filePath(files[i]));
        QVERIFY(TestData::noise(QSize(kSide, kSide), QImage::Format_Grayscale8, quint32(11 * i + 1)).save(dropped.last()));
    }
    QStringList presetOptions{"--preset", preset};
    if (!presetFile.isEmpty()) {
        QVERIFY(QDir().mkpath(presetsFolder()));
        QVERIFY(TestData::writeFile(presetsFolder() + QStringLiteral("/defaults.json"), presetFile));
        presetOptions = QStringList{"--preset-file", presetsFolder() + QStringLiteral("/defaults.json")};
    }

    openWindow();
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QString::number(kSide));
    QVERIFY(m_driver->chooseFromSubmenu("f_PreviewPanel", kLayoutMenu, entryText(preset, presetsFolder())));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Layout: %1").arg(preset));
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(preset, presetsFolder())));

    QVERIFY(m_driver->drop("f_PreviewPanel", dropped));
    const QString summary = m_window->statusBar()->currentMessage();
    QVERIFY2(unused.isEmpty() ? !summary.contains(QStringLiteral("no channel for"))
                              : summary.contains(QStringLiteral("no channel for %1").arg(unused)),
             qPrintable(summary));
    for (int channel = 0; channel < 4; ++channel)
        QCOMPARE(m_driver->checkBox(kInvertBoxes[channel])->isChecked(), channel == standIn);
    QCOMPARE(m_driver->checkBox("tggle_useAlpha")->isChecked(), alpha);
    if (depth == 16)
        QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", QStringLiteral("Export 16 bits per channel")));

    const QString exported = folder.filePath(QStringLiteral("window.png"));
    {
        DialogScript dialogs;
        dialogs.chooseFile(exported).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
        QVERIFY(dialogs.unexpected.isEmpty());
        QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Export complete"));
    }

    const CliRun cli = CliProcess::run(QStringList{"pack"} + presetOptions + options
                                           + QStringList{"--depth", QString::number(depth), "-o", "cli.png"},
                                       folder.path());
    QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
    const Samples16 fromWindow = Samples16::read(exported);
    const Samples16 fromCli = Samples16::read(folder.filePath(QStringLiteral("cli.png")));
    QVERIFY(!fromWindow.isNull());
    QCOMPARE(fromWindow.bitDepth, depth);
    QCOMPARE(fromWindow.bitDepth, fromCli.bitDepth);
    QCOMPARE(fromWindow.channels, fromCli.channels);
    QCOMPARE(fromWindow.size, fromCli.size);
    for (size_t i = 0; i < fromCli.values.size(); ++i) {
        if (fromWindow.values[i] != fromCli.values[i])
            QFAIL(qPrintable(QStringLiteral("sample %1 (channel %2): %3 from the window, %4 from the command line")
                                 .arg(i).arg(i % size_t(fromCli.channels)).arg(fromWindow.values[i]).arg(fromCli.values[i])));
    }
    QCOMPARE(TestData::readFile(exported), TestData::readFile(folder.filePath(QStringLiteral("cli.png"))));
}

// A layout drop replaces the whole texture the slots held: after Start from packed texture,
// the channel no dropped map goes to holds the preset's default, not the earlier texture's.
void WindowPresetsTest::layoutDropReplacesEarlierTexture()
{
    const QDir folder(path(QStringLiteral("earlier")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(TestData::noise(QSize(kSide, kSide), QImage::Format_ARGB32, 9).save(folder.filePath("packed.png")));
    QStringList dropped;
    for (const char *name : {"wall_ao.png", "wall_roughness.png", "wall_metallic.png", "wall_height.png"}) {
        dropped.append(folder.filePath(QLatin1String(name)));
        QVERIFY(TestData::noise(QSize(kSide, kSide), QImage::Format_Grayscale8, quint32(dropped.size())).save(dropped.last()));
    }
    openWindow();
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QString::number(kSide));
    m_driver->load("btn_StartFromImg", folder.filePath("packed.png"));
    QVERIFY(m_driver->chooseFromSubmenu("f_PreviewPanel", kLayoutMenu, entryText(QStringLiteral("unity-hdrp-mask"), presetsFolder())));
    QVERIFY(m_driver->drop("f_PreviewPanel", dropped));

    const QString exported = folder.filePath(QStringLiteral("window.png"));
    {
        DialogScript dialogs;
        dialogs.chooseFile(exported).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
    }
    const CliRun cli = CliProcess::run({"pack", "--preset", "unity-hdrp-mask", "--metallic", "wall_metallic.png",
                                        "--occlusion", "wall_ao.png", "--roughness", "wall_roughness.png", "-o",
                                        "cli.png"},
                                       folder.path());
    QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
    const QImage fromWindow = QImage(exported).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(qBlue(fromWindow.pixel(5, 7)), 255);
    QCOMPARE(fromWindow, QImage(folder.filePath(QStringLiteral("cli.png"))).convertToFormat(QImage::Format_RGBA8888));
}

void WindowPresetsTest::badUserPresetIsListedAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    for (const BrokenPreset &broken : BrokenPresets::all())
        QTest::newRow(broken.tag) << broken.json << broken.reason;
}

// A user's preset file that cannot be used is a disabled entry with its reason; the layouts
// offered, the one in force and what a drop does stay as they were.
void WindowPresetsTest::badUserPresetIsListedAndChangesNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);

    const QString map = path(QStringLiteral("Stone_Roughness.png"));
    QVERIFY(TestData::noise(QSize(kSide, kSide), QImage::Format_Grayscale8, 5).save(map));
    openWindow();
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(QStringLiteral("unity-hdrp-mask"), presetsFolder())));
    const QList<MenuEntry> before = layoutEntries();
    QCOMPARE(before.value(0).text, kByFileName);
    cleanup();

    QVERIFY(QDir().mkpath(presetsFolder()));
    QVERIFY(TestData::writeFile(presetsFolder() + QStringLiteral("/bad.json"), json));
    openWindow();
    const QList<MenuEntry> after = layoutEntries();
    QCOMPARE(after.size(), before.size() + 1);
    const MenuEntry listed = after.constLast();
    QVERIFY2(listed.text.startsWith(QStringLiteral("bad.json: unusable")), qPrintable(listed.text));
    QVERIFY2(listed.toolTip.startsWith(QStringLiteral("bad.json: unusable: ")), qPrintable(listed.toolTip));
    QVERIFY2(listed.toolTip.contains(reason), qPrintable(listed.toolTip));
    QVERIFY(!listed.enabled);
    QCOMPARE(texts(after.mid(0, before.size())), texts(before));
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after[i].checked, before[i].checked);
    QVERIFY(after.at(texts(after).indexOf(entryText(QStringLiteral("unity-hdrp-mask"), presetsFolder()))).checked);

    // Its entry cannot be chosen: the layout in force still lays a drop out.
    QVERIFY(!m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, listed.text));
    QVERIFY(m_driver->drop("f_PreviewPanel", {map}));
    QVERIFY(m_driver->checkBox("tggle_AlphaInvert")->isChecked());
    QVERIFY(m_driver->checkBox("tggle_useAlpha")->isChecked());
    QVERIFY(!m_driver->checkBox("tggle_GreenInvert")->isChecked());
}

QTEST_MAIN(WindowPresetsTest)
#include "tst_windowpresets.moc"
