// The pack layer's parsers and the drop layout, in process: each row one text and what it
// must give, or the reason it must fail with.
#include "cli/PackArguments.h"
#include "pack/DropLayout.h"
#include "pack/MapRoles.h"
#include "pack/PresetLibrary.h"

#include <QTest>

class ParsersTest : public QObject
{
    Q_OBJECT

private slots:
    void roleMatch_data();
    void roleMatch();
    void packSource_data();
    void packSource();
    void presetDrop_data();
    void presetDrop();
};

void ParsersTest::roleMatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("earlier");
    QTest::newRow("suffix") << "Rock_AO.png" << "occlusion" << "Rock" << "";
    QTest::newRow("capitals") << "PlateMetallic.png" << "metallic" << "Plate" << "";
    QTest::newRow("two words") << "wall_ambient_occlusion.tga" << "occlusion" << "wall" << "";
    QTest::newRow("stand-in") << "brick-gloss.png" << "smoothness" << "brick" << "";
    QTest::newRow("none") << "photo.png" << "" << "" << "";
    QTest::newRow("role word in the material's name") << "metal_plate_diff_1k.png" << "" << "" << "metal";
    QTest::newRow("role word before a resolution") << "Rock_AO_4k.png" << "" << "" << "ao";
    QTest::newRow("material name and role") << "MetalPlate_Roughness.png" << "roughness" << "MetalPlate" << "";
}

void ParsersTest::roleMatch()
{
    QFETCH(QString, name);
    QFETCH(QString, role);
    QFETCH(QString, base);
    QFETCH(QString, earlier);
    const MapRoles::Match match = MapRoles::match(name);
    QCOMPARE(match.role, role);
    QCOMPARE(match.earlier, earlier);
    if (!role.isEmpty())
        QCOMPARE(match.base, base);
}

void ParsersTest::packSource_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("constant");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file") << "ao.png" << "ao.png" << 0 << -1 << "";
    QTest::newRow("component") << "orm.png:b" << "orm.png" << 2 << -1 << "";
    QTest::newRow("drive letter") << "C:\\maps\\ao.png" << "C:\\maps\\ao.png" << 0 << -1 << "";
    QTest::newRow("level") << "=128" << "" << 0 << 128 << "";
    QTest::newRow("fraction") << "=0.5" << "" << 0 << 128 << "";
    QTest::newRow("over") << "=256" << "" << 0 << -1 << "'=256' is out of range: a whole number is from =0 to =255";
    QTest::newRow("bad component") << "ao.png:x" << "" << 0 << -1
                                   << "'ao.png:x': unknown component 'x' (use r, g, b or a)";
}

void ParsersTest::packSource()
{
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(int, component);
    QFETCH(int, constant);
    QFETCH(QString, reason);
    SlotSource source;
    const Result read = PackArguments::parseSource(text, &source);
    QCOMPARE(read.reason(), reason);
    if (!read)
        return;
    QCOMPARE(source.file, file);
    QCOMPARE(int(source.component), component);
    QCOMPARE(source.constant, constant);
}

void ParsersTest::presetDrop_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected"); // the file in r, g, b, a, "=V" for a default, "" for none
    QTest::addColumn<QString>("inverted");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("by file name") << "" << QStringList{"a/Rock_AO.png", "a/rock-Roughness.png", "a/rock_height.png"}
                                  << QStringList{"a/Rock_AO.png", "a/rock-Roughness.png", "", "a/rock_height.png"} << ""
                                  << QStringList{};
    QTest::newRow("gltf stand-in") << "gltf-orm" << QStringList{"a/rock_gloss.png", "a/rock_metal.png", "a/rock_height.png"}
                                   << QStringList{"=255", "a/rock_gloss.png", "a/rock_metal.png", ""} << "g"
                                   << QStringList{"rock_height.png"};
}

void ParsersTest::presetDrop()
{
    QFETCH(QString, preset);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QFETCH(QString, inverted);
    QFETCH(QStringList, left);
    const PresetLibrary library;
    const DropLayout::Placement placement = DropLayout::place(files, library.find(preset));
    std::array<QString, 4> got;
    QString gotInverted;
    for (const DropLayout::Drop &drop : placement.drops) {
        got[size_t(drop.channel)] = drop.file;
        if (drop.inverted)
            gotInverted += QStringLiteral("rgba").at(drop.channel);
    }
    for (int index = 0; index < 4; ++index) {
        const int fill = placement.defaults[size_t(index)];
        QCOMPARE(fill >= 0 ? QStringLiteral("=%1").arg(fill) : got[size_t(index)], expected[index]);
    }
    QCOMPARE(gotInverted, inverted);
    QCOMPARE(placement.left, left);
}

QTEST_GUILESS_MAIN(ParsersTest)
#include "tst_parsers.moc"
