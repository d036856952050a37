#include "CliProcess.h"
#include "DialogScript.h"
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

// A built-in preset's entry in the Layout menu: its name and what it is for.
QString entryText(const QString &name)
{
    return QStringLiteral("%1 \u2014 %2").arg(name, PresetLibrary().find(name)->description);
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
class WindowPresetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dropAndExportEqualsTheCommandLine_data();
    void dropAndExportEqualsTheCommandLine();
    void badUserPresetIsListedAndChangesNothing_data();
    void badUserPresetIsListedAndChangesNothing();

private:
    void openWindow();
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
    MainWindow *m_window = nullptr;
    WindowDriver *m_driver = nullptr;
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

void WindowPresetsTest::openWindow()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_driver = new WindowDriver(*m_window);
}

void WindowPresetsTest::cleanup()
{
    delete m_driver;
    m_driver = nullptr;
    delete m_window;
    m_window = nullptr;
    QDir(presetsFolder()).removeRecursively();
}

void WindowPresetsTest::dropAndExportEqualsTheCommandLine_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("files"); // dropped together, spelled as artists spell them
    QTest::addColumn<QStringList>("options"); // the same maps for the command line
    QTest::addColumn<QString>("unused"); // the file the preset has no channel for
    QTest::addColumn<int>("standIn"); // the channel a stand-in goes to, inverted
    QTest::addColumn<bool>("alpha");

    QTest::newRow("gltf-orm") << QStringLiteral("gltf-orm")
                              << QStringList{"Rock_AO.png", "rock-Smoothness.png", "RockMetalness.tga", "rock height.png"}
                              << QStringList{"--occlusion", "Rock_AO.png", "--smoothness", "rock-Smoothness.png",
                                             "--metallic", "RockMetalness.tga"}
                              << QStringLiteral("rock height.png") << 1 << false;
    // No metallic map: the preset's default fills blue.
    QTest::newRow("unreal-orm") << QStringLiteral("unreal-orm")
                                << QStringList{"brick_ambient_occlusion.png", "brick-gloss.png", "BrickEmission.png"}
                                << QStringList{"--occlusion", "brick_ambient_occlusion.png", "--smoothness",
                                               "brick-gloss.png"}
                                << QStringLiteral("BrickEmission.png") << 1 << false;
    // No detail mask: the preset's default fills blue.
    QTest::newRow("unity-hdrp-mask") << QStringLiteral("unity-hdrp-mask")
                                     << QStringList{"Plate_Metallic.png", "plate_occ.png", "Plate-Roughness.tga",
                                                    "plate_height.png"}
                                     << QStringList{"--metallic", "Plate_Metallic.png", "--occlusion", "plate_occ.png",
                                                    "--roughness", "Plate-Roughness.tga"}
                                     << QStringLiteral("plate_height.png") << 3 << true;
    QTest::newRow("unity-metallic-smoothness")
        << QStringLiteral("unity-metallic-smoothness")
        << QStringList{"crate-metal.png", "crate_rough.png", "Crate_AO.png"}
        << QStringList{"--metallic", "crate-metal.png", "--roughness", "crate_rough.png"}
        << QStringLiteral("Crate_AO.png") << 3 << true;
}

// Each built-in layout chosen from the preview's menu: a drop lays the maps out as the preset
// does (the stand-in inverted, the unused map named) and the export holds the pixels the
// command line packs from the same files.
void WindowPresetsTest::dropAndExportEqualsTheCommandLine()
{
    QFETCH(QString, preset);
    QFETCH(QStringList, files);
    QFETCH(QStringList, options);
    QFETCH(QString, unused);
    QFETCH(int, standIn);
    QFETCH(bool, alpha);

    const QDir folder(path(preset));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QStringList dropped;
    for (int i = 0; i < files.size(); ++i) {
        dropped.append(folder.filePath(files[i]));
        QVERIFY(TestData::noise(QSize(kSide, kSide), QImage::Format_Grayscale8, quint32(11 * i + 1)).save(dropped.last()));
    }

    openWindow();
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QString::number(kSide));
    QVERIFY(m_driver->chooseFromSubmenu("f_PreviewPanel", kLayoutMenu, entryText(preset)));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Layout: %1").arg(preset));
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(preset)));

    QVERIFY(m_driver->drop("f_PreviewPanel", dropped));
    QVERIFY(m_window->statusBar()->currentMessage().contains(QStringLiteral("no channel for %1").arg(unused)));
    for (int channel = 0; channel < 4; ++channel)
        QCOMPARE(m_driver->checkBox(kInvertBoxes[channel])->isChecked(), channel == standIn);
    QCOMPARE(m_driver->checkBox("tggle_useAlpha")->isChecked(), alpha);

    const QString exported = folder.filePath(QStringLiteral("window.png"));
    {
        DialogScript dialogs;
        dialogs.chooseFile(exported).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(dialogs.finished());
        QVERIFY(dialogs.unexpected.isEmpty());
        QCOMPARE(dialogs.messages.value(0).title, QStringLiteral("Export complete"));
    }

    const CliRun cli = CliProcess::run(QStringList{"pack", "--preset", preset} + options + QStringList{"-o", "cli.png"},
                                       folder.path());
    QVERIFY2(cli.exitCode == 0, qPrintable(cli.err));
    const QImage fromWindow(exported);
    const QImage fromCli(folder.filePath(QStringLiteral("cli.png")));
    QVERIFY(!fromWindow.isNull());
    QCOMPARE(fromWindow.format(), fromCli.format());
    QCOMPARE(fromWindow.size(), fromCli.size());
    QCOMPARE(fromWindow, fromCli);
    QCOMPARE(TestData::readFile(exported), TestData::readFile(folder.filePath(QStringLiteral("cli.png"))));
}

void WindowPresetsTest::badUserPresetIsListedAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{\"name\": ") << QStringLiteral("not valid JSON");
    QTest::newRow("a built-in's name")
        << QByteArray(R"({"name": "gltf-orm", "channels": {"r": {"default": 0}, "g": {"default": 0}, "b": {"default": 0}}})")
        << QStringLiteral("a preset named 'gltf-orm' exists already");
    QTest::newRow("unknown role")
        << QByteArray(R"({"name": "mine", "channels": {"r": {"role": "shine"}, "g": {"default": 0}, "b": {"default": 0}}})")
        << QStringLiteral("unknown role 'shine'");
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
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(QStringLiteral("unity-hdrp-mask"))));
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
    QVERIFY(after.at(texts(after).indexOf(entryText(QStringLiteral("unity-hdrp-mask")))).checked);

    // Its entry cannot be chosen: the layout in force still lays a drop out.
    QVERIFY(!m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, listed.text));
    QVERIFY(m_driver->drop("f_PreviewPanel", {map}));
    QVERIFY(m_driver->checkBox("tggle_AlphaInvert")->isChecked());
    QVERIFY(m_driver->checkBox("tggle_useAlpha")->isChecked());
    QVERIFY(!m_driver->checkBox("tggle_GreenInvert")->isChecked());
}

QTEST_MAIN(WindowPresetsTest)
#include "tst_windowpresets.moc"
