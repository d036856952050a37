#include "WindowFixture.h"
#include "TestData.h"
#include "DialogScript.h"
#include "MainWindowInspector.h"
#include "WindowDriver.h"
#include "app/MainWindow.h"
#include "app/PresetFolder.h"
#include "pack/PresetLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kLayoutMenu = QStringLiteral("Layout");
const char *const kThumbnails[] = {"img_RedPreview", "img_GreenPreview", "img_BluePreview", "img_AlphaPreview"};
const QByteArray kMine = R"({"name": "mine", "description": "My engine: height in red, the rest unused",
    "channels": {"r": {"role": "height"}, "g": {"default": 0}, "b": {"default": 0}}})";

bool uniform(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

} // namespace

// The layout chosen for drops, as the window shows it: on the empty slots, in the status bar,
// in the menu as the presets folder changes.
class LayoutChoiceTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptySlotsSayWhatTheLayoutPutsThere_data();
    void emptySlotsSayWhatTheLayoutPutsThere();
    void rememberedLayoutIsShownAtStart();
    void newPresetFileAppearsWithoutRestart();
    void unusableFileIsElidedWithItsReasonInTheToolTip();
    void loadedMapsFollowANewLayout();
    void handEditsAreAskedAboutFirst();

private:
    // Three maps named for their roles, dropped on the preview by file name.
    QStringList dropMaps();
    QString fileIn(TextureChannel channel) const { return MainWindowInspector(*m_window).slot(channel).filePath; }

    QTemporaryDir m_dir;
    QString entryText(const QString &name) const;
    QList<MenuEntry> layoutEntries()
    {
        QList<MenuEntry> entries;
        m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, QString(), &entries);
        return entries;
    }
    QStringList texts()
    {
        QStringList all;
        for (const MenuEntry &entry : layoutEntries())
            all.append(entry.text);
        return all;
    }
    QString statusLabel() const
    {
        return m_window->statusBar()->findChild<QLabel *>(QStringLiteral("lbl_layout"))->text();
    }

};

void LayoutChoiceTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void LayoutChoiceTest::init()
{
    QSettings().clear();
    QDir(PresetFolder::path()).removeRecursively();
}

void LayoutChoiceTest::cleanup()
{
    closeWindow();
    QDir(PresetFolder::path()).removeRecursively();
}

// The menu's entry of a built-in preset: its name and its description.
QString LayoutChoiceTest::entryText(const QString &name) const
{
    return QStringLiteral("%1 \u2014 %2").arg(name, PresetLibrary().find(name)->description);
}

void LayoutChoiceTest::emptySlotsSayWhatTheLayoutPutsThere_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("hints"); // a part of each slot's tool tip, red to alpha
    QTest::newRow("by file name") << QString() << QStringLiteral("Layout: by file name")
                                  << QStringList{"occlusion", "roughness", "metallic", "height, opacity or mask"};
    QTest::newRow("gltf-orm") << QStringLiteral("gltf-orm") << QStringLiteral("Layout: gltf-orm")
                              << QStringList{"occlusion goes here; 255 when no map is given",
                                             "roughness (or smoothness, inverted) goes here",
                                             "metallic goes here; 0 when no map is given", "unused"};
}

// Each empty slot names its role in the tool tip and on the thumbnail itself; the status bar
// names the layout.
void LayoutChoiceTest::emptySlotsSayWhatTheLayoutPutsThere()
{
    QFETCH(QString, preset);
    QFETCH(QString, label);
    QFETCH(QStringList, hints);
    openWindow();
    QList<QImage> before;
    for (const char *name : kThumbnails)
        before.append(m_driver->thumbnail(name));
    if (!preset.isEmpty())
        QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(preset)));
    QCOMPARE(statusLabel(), label);
    // Light on the bar's dark ground, as the bar's messages are.
    auto *shown = m_window->statusBar()->findChild<QLabel *>(QStringLiteral("lbl_layout"));
    const QImage bar = m_window->statusBar()->grab().toImage();
    const QRect area(shown->mapTo(m_window->statusBar(), QPoint(0, 0)), shown->size());
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lightest = std::max(lightest, qGray(bar.pixel(x * bar.width() / m_window->statusBar()->width(),
                                                          y * bar.height() / m_window->statusBar()->height())));
    QVERIFY2(lightest > 200, qPrintable(QString::number(lightest)));
    for (int channel = 0; channel < 4; ++channel) {
        const QString tip = m_driver->label(kThumbnails[channel])->toolTip();
        QVERIFY2(tip.contains(hints[channel]), qPrintable(tip));
        // The thumbnail carries a word, not the empty plane alone.
        const QImage shown = m_driver->thumbnail(kThumbnails[channel]);
        QVERIFY(!uniform(shown));
        if (!preset.isEmpty() && channel == 0)
            QCOMPARE(shown, before[0]); // occlusion in both layouts: the same word
        if (!preset.isEmpty() && channel == 3)
            QVERIFY(shown != before[3]); // "unused" where the file names put height
    }
}

void LayoutChoiceTest::rememberedLayoutIsShownAtStart()
{
    openWindow();
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(QStringLiteral("unreal-orm"))));
    cleanup();
    openWindow();
    QCOMPARE(statusLabel(), QStringLiteral("Layout: unreal-orm"));
    QVERIFY(m_driver->label("img_GreenPreview")->toolTip().contains(QStringLiteral("unreal-orm: roughness")));
}

// A file put in the presets folder while the window is open is offered at once; removed,
// it goes, and the layout by file name is in force again.
void LayoutChoiceTest::newPresetFileAppearsWithoutRestart()
{
    QVERIFY(QDir().mkpath(PresetFolder::path()));
    openWindow();
    const QString entry = QStringLiteral("mine \u2014 My engine: height in red, the rest unused");
    QVERIFY(!texts().contains(entry));
    const QString file = PresetFolder::path() + QStringLiteral("/mine.json");
    QVERIFY(TestData::writeFile(file, kMine));
    QTRY_VERIFY(texts().contains(entry));
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entry));
    QCOMPARE(statusLabel(), QStringLiteral("Layout: mine"));
    QVERIFY(m_driver->label("img_RedPreview")->toolTip().contains(QStringLiteral("mine: height goes here")));

    QVERIFY(QFile::remove(file));
    QTRY_COMPARE(statusLabel(), QStringLiteral("Layout: by file name"));
    QVERIFY(!texts().contains(entry));
}

// A long reason does not stretch the menu: the entry shows its start, the tool tip all of it.
void LayoutChoiceTest::unusableFileIsElidedWithItsReasonInTheToolTip()
{
    QVERIFY(QDir().mkpath(PresetFolder::path()));
    const QString name = QStringLiteral("a-preset-file-whose-name-runs-on-and-on-and-on-for-quite-a-while.json");
    QVERIFY(TestData::writeFile(PresetFolder::path() + QLatin1Char('/') + name, "{\"name\": "));
    openWindow();
    const QList<MenuEntry> entries = layoutEntries();
    const MenuEntry &listed = entries.constLast();
    QVERIFY(!listed.enabled);
    QVERIFY2(listed.toolTip.startsWith(name + QStringLiteral(": unusable: ")), qPrintable(listed.toolTip));
    QVERIFY2(listed.toolTip.contains(QStringLiteral("not valid JSON")), qPrintable(listed.toolTip));
    QVERIFY2(listed.text.endsWith(QChar(0x2026)), qPrintable(listed.text));
    QVERIFY(listed.text.size() < listed.toolTip.size());
}

QStringList LayoutChoiceTest::dropMaps()
{
    QStringList maps;
    for (const char *name : {"Stone_AO.png", "Stone_Roughness.png", "Stone_Metallic.png"}) {
        maps.append(m_dir.filePath(QLatin1String(name)));
        if (!TestData::noise(QSize(64, 64), QImage::Format_Grayscale8, quint32(maps.size())).save(maps.last()))
            return {};
    }
    if (!m_driver->drop("f_PreviewPanel", maps))
        return {};
    return maps;
}

// Chosen after a drop, a layout lays the loaded maps out as a drop of them would.
void LayoutChoiceTest::loadedMapsFollowANewLayout()
{
    openWindow();
    const QStringList maps = dropMaps();
    QCOMPARE(maps.size(), 3);
    QCOMPARE(fileIn(TextureChannel::Red), maps[0]);
    QCOMPARE(fileIn(TextureChannel::Green), maps[1]);
    QCOMPARE(fileIn(TextureChannel::Blue), maps[2]);

    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, entryText(QStringLiteral("unity-hdrp-mask"))));
    QCOMPARE(fileIn(TextureChannel::Red), maps[2]); // metallic
    QCOMPARE(fileIn(TextureChannel::Green), maps[0]); // occlusion
    QCOMPARE(fileIn(TextureChannel::Blue), QString()); // the detail mask's default
    QCOMPARE(fileIn(TextureChannel::Alpha), maps[1]); // roughness, inverted to smoothness
    QVERIFY(m_driver->checkBox("tggle_AlphaInvert")->isChecked());
    QVERIFY(m_driver->checkBox("tggle_useAlpha")->isChecked());
    QVERIFY2(m_window->statusBar()->currentMessage().startsWith(QStringLiteral("Loaded ")),
             qPrintable(m_window->statusBar()->currentMessage()));

    // And back: nothing was changed by hand, so nothing is asked.
    DialogScript dialogs;
    QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu,
                                        QStringLiteral("By file name (occlusion, roughness, metallic, alpha)")));
    QVERIFY(dialogs.allSeen().isEmpty());
    QCOMPARE(fileIn(TextureChannel::Red), maps[0]);
    QCOMPARE(fileIn(TextureChannel::Green), maps[1]);
    QCOMPARE(fileIn(TextureChannel::Blue), maps[2]);
    QVERIFY(!m_driver->checkBox("tggle_AlphaInvert")->isChecked());
}

// A slot inverted by hand is asked about: No keeps the slots and the layout, Yes lays out again.
void LayoutChoiceTest::handEditsAreAskedAboutFirst()
{
    openWindow();
    const QStringList maps = dropMaps();
    QCOMPARE(maps.size(), 3);
    m_driver->toggle("tggle_BlueInvert");
    const QString gltf = entryText(QStringLiteral("unreal-orm"));
    {
        DialogScript dialogs;
        dialogs.closeWithEscape();
        QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, gltf));
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(statusLabel(), QStringLiteral("Layout: by file name"));
    QVERIFY(m_driver->checkBox("tggle_BlueInvert")->isChecked());
    {
        DialogScript dialogs;
        dialogs.pressYes();
        QVERIFY(m_driver->chooseFromSubmenu("img_MainPreview", kLayoutMenu, gltf));
        QVERIFY(dialogs.finished());
    }
    QCOMPARE(statusLabel(), QStringLiteral("Layout: unreal-orm"));
    QVERIFY(!m_driver->checkBox("tggle_BlueInvert")->isChecked());
    QCOMPARE(fileIn(TextureChannel::Blue), maps[2]);
}

QTEST_MAIN(LayoutChoiceTest)
#include "tst_layoutchoice.moc"
