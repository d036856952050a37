/*
 * Runs the pack, batch, batch-dir and presets commands in one temporary folder and checks exit
 * codes, printed text and written files. Most packing checks compare two runs: a preset, manifest
 * or folder run must give the same bytes as a plain pack with each channel spelled out. The maps
 * are noise from fixed seeds, made once by initTestCase and read by the later tests, which add
 * their own files to the same folder. Commands run with that folder as working directory, so
 * arguments are bare names, while path() gives the test itself the full ones.
 */
#include "BrokenPresets.h"
#include "CliProcess.h"
#include "Samples16.h"
#include "imageio/ImageFormatPlugins.h"
#include "TestData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Constant sources, engine presets and folders of maps, through the real command line.
class PresetsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, which rely on the maps it writes.
    void initTestCase();

    void constantPacksFlatPlane_data();
    void constantPacksFlatPlane();
    void constantInManifestCell();
    void presetEqualsPlainPack_data();
    void presetEqualsPlainPack();
    void presetDefaultsAtBothDepths_data();
    void presetDefaultsAtBothDepths();
    void presetsListsEveryBuiltIn();
    void presetMistakesAreUsageErrors_data();
    void presetMistakesAreUsageErrors();
    void userPresetFile();
    void batchDirPlansPacksAndSkips();
    void batchDirSaysWhatItDidNotTake();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    CliRun run(const QStringList &arguments) const { return CliProcess::run(arguments, m_dir.path()); }
    // Packs with `arguments` and returns the output's bytes; empty if the pack failed.
    QByteArray packed(const QStringList &arguments, const QString &output) const;
    // Writes a 32 x 32 gray map whose every pixel is `seed`-based noise.
    void writeMap(const QString &name, quint32 seed) const;

    // Shared by all tests and deleted with the test object. Files stay from one test to the next,
    // so an output name used twice must be cleared first, as packed() does.
    QTemporaryDir m_dir;
};

void PresetsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Has to come before the saves: metal.tga goes through QImage::save, which needs a registered
    // plugin that can write that format.
    ImageFormatPlugins::ensureRegistered();
    const QSize square(32, 32);
    // Each map has its own seed, so two channels swapped by mistake give a different output.
    QVERIFY(TestData::noise(square, QImage::Format_Grayscale8, 1).save(path("ao.png")));
    QVERIFY(TestData::noise(square, QImage::Format_Grayscale8, 2).save(path("rough.png")));
    QVERIFY(TestData::noise(square, QImage::Format_Grayscale8, 3).save(path("metal.tga")));
    // Four different channels, for the rows that pick a single component such as rgba.png:b.
    QVERIFY(TestData::noise(square, QImage::Format_ARGB32, 4).save(path("rgba.png")));
}

QByteArray PresetsTest::packed(const QStringList &arguments, const QString &output) const
{
    // Removes what an earlier call left, so the bytes returned can only come from this pack.
    QFile::remove(path(output));
    const CliRun result = run(QStringList{"pack"} + arguments + QStringList{"-o", output});
    // The caller only sees an empty array, so the tool's own message is put in the test log.
    if (result.exitCode != 0)
        qWarning("%s", qPrintable(result.err));
    // Two failed packs would both give an empty array and compare equal, so a caller that compares
    // two results should check that one is not empty.
    return result.exitCode == 0 ? TestData::readFile(path(output)) : QByteArray();
}

void PresetsTest::writeMap(const QString &name, quint32 seed) const
{
    // A failing QVERIFY returns from this helper only: the test is marked as failed, but its
    // remaining lines still run.
    QVERIFY(TestData::noise(QSize(32, 32), QImage::Format_Grayscale8, seed).save(path(name)));
}

void PresetsTest::constantPacksFlatPlane_data()
{
    // A number without a decimal point is a level from 0 to 255; with one it is a fraction of 255.
    // So =0.5 is 127.5 and rounds to 128, while =1.0 is 255 and not 1.
    QTest::addColumn<QString>("constant");
    QTest::addColumn<int>("value");
    QTest::newRow("=0") << "=0" << 0;
    QTest::newRow("=255") << "=255" << 255;
    QTest::newRow("=0.5 rounds up to 128") << "=0.5" << 128;
    QTest::newRow("=1.0") << "=1.0" << 255;
    QTest::newRow("=0.0") << "=0.0" << 0;
    QTest::newRow("=.25 is 63.75") << "=.25" << 64;
    // Leading zeros change nothing: the value is read as decimal.
    QTest::newRow("=007") << "=007" << 7;
}

// The constant fills its channel at the size the file source gives; the other channels
// keep their own pixels.
void PresetsTest::constantPacksFlatPlane()
{
    QFETCH(QString, constant);
    QFETCH(int, value);
    // Only red and alpha are given, and only those two are compared below.
    QVERIFY(!packed({"-r", "ao.png", "-a", constant, "--alpha"}, "flat.png").isEmpty());
    // Fixes the layout at four bytes a pixel in the order r, g, b, a, whatever format the reader
    // chose; the pointer arithmetic below depends on it.
    const QImage image = QImage(path("flat.png")).convertToFormat(QImage::Format_RGBA8888);
    const QImage source(path("ao.png"));
    QCOMPARE(image.size(), source.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const uchar *pixel = image.constScanLine(y) + 4 * x;
            // The source is 8-bit gray, one byte a pixel, so x indexes it directly.
            QCOMPARE(int(pixel[0]), int(source.constScanLine(y)[x]));
            QCOMPARE(int(pixel[3]), value);
        }
    }
}

void PresetsTest::constantInManifestCell()
{
    // Constants stand in cells where a file name could. The invert column names b, and a and alpha
    // are left empty.
    QVERIFY(TestData::writeFile(path("constants.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                       "from-cell.png,=0.5,ao.png,=12,,,b,8x4\n"));
    const CliRun result = run({"batch", "constants.csv"});
    // The summary goes to the error stream, not to standard output.
    QCOMPARE(result.err, QStringLiteral("1 packed, 0 failed\n"));
    // The plain pack spells out what the cells come to: =0.5 is 128, and =12 inverted is 255 - 12
    // = 243.
    QCOMPARE(TestData::readFile(path("from-cell.png")),
             packed({"-r", "=128", "-g", "ao.png", "-b", "=243", "--size", "8x4"}, "from-options.png"));
}

void PresetsTest::presetEqualsPlainPack_data()
{
    // Each row pairs a preset call with the channel options it has to be equal to, so the right
    // column documents the preset's layout, defaults and inversions.
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<QStringList>("plain");
    QTest::newRow("gltf-orm, every role")
        << QStringList{"--preset", "gltf-orm", "--ao", "ao.png", "--roughness", "rough.png", "--metallic", "metal.tga"}
        << QStringList{"-r", "ao.png", "-g", "rough.png", "-b", "metal.tga"};
    // The channel holds roughness, so a smoothness map is inverted on its way in. The roles not
    // given fall back to 255 for occlusion and 0 for metallic.
    QTest::newRow("gltf-orm, smoothness only")
        << QStringList{"--preset", "gltf-orm", "--smoothness", "rough.png"}
        << QStringList{"-r", "=255", "-g", "rough.png", "-b", "=0", "--invert", "g"};
    // Also covers the --preset=name form, and occlusion, gloss and metal as other names for ao,
    // smoothness and metallic.
    QTest::newRow("unreal-orm, other spellings")
        << QStringList{"--preset=unreal-orm", "--occlusion", "ao.png", "--gloss", "rough.png", "--metal", "metal.tga"}
        << QStringList{"-r", "ao.png", "-g", "rough.png", "-b", "metal.tga", "--invert", "g"};
    // The component suffix passes through a role option just as it does through a channel option.
    QTest::newRow("unreal-orm, roughness only, a component")
        << QStringList{"--preset", "unreal-orm", "--rough", "rgba.png:b"}
        << QStringList{"-r", "=255", "-g", "rgba.png:b", "-b", "=0"};
    QTest::newRow("unity-hdrp-mask, every role")
        << QStringList{"--preset", "unity-hdrp-mask", "--metallic", "metal.tga", "--ao", "ao.png", "--detail-mask",
                       "rgba.png:g", "--smoothness", "rough.png"}
        << QStringList{"-r", "metal.tga", "-g", "ao.png", "-b", "rgba.png:g", "-a", "rough.png", "--alpha"};
    // This preset stores smoothness in alpha, so here it is the roughness map that is inverted;
    // the missing detail mask becomes 255.
    QTest::newRow("unity-hdrp-mask, roughness inverted, defaults")
        << QStringList{"--preset", "unity-hdrp-mask", "--metallic", "metal.tga", "--ao", "ao.png", "--roughness",
                       "rough.png"}
        << QStringList{"-r", "metal.tga", "-g", "ao.png", "-b", "=255", "-a", "rough.png", "--alpha", "--invert", "a"};
    QTest::newRow("unity-metallic-smoothness, every role")
        << QStringList{"--preset", "unity-metallic-smoothness", "--metalness", "metal.tga", "--glossiness", "ao.png"}
        << QStringList{"-r", "metal.tga", "-g", "=0", "-b", "=0", "-a", "ao.png", "--alpha"};
    // Options that are not roles, such as --size, still work next to a preset. Without a metallic
    // map red is 0, like the two unused channels.
    QTest::newRow("unity-metallic-smoothness, roughness only, sized")
        << QStringList{"--preset", "unity-metallic-smoothness", "--roughness", "rough.png", "--size", "16x8"}
        << QStringList{"-r", "=0", "-g", "=0", "-b", "=0", "-a", "rough.png", "--alpha", "--invert", "a", "--size",
                       "16x8"};
    // A role takes a constant as well as a file: =0.5 becomes level 128, and the occlusion not
    // given stays at 255.
    QTest::newRow("a constant for a role")
        << QStringList{"--preset", "gltf-orm", "--roughness", "=0.5", "--metallic", "metal.tga"}
        << QStringList{"-r", "=255", "-g", "=128", "-b", "metal.tga"};
}

void PresetsTest::presetEqualsPlainPack()
{
    QFETCH(QStringList, preset);
    QFETCH(QStringList, plain);
    const QByteArray fromPreset = packed(preset, "preset.png");
    // Rules out the case where both packs fail and two empty arrays compare equal.
    QVERIFY(!fromPreset.isEmpty());
    // Compares whole files, so the encoding has to match along with the pixels.
    QCOMPARE(fromPreset, packed(plain, "plain.png"));
}

void PresetsTest::presetDefaultsAtBothDepths_data()
{
    // Each row leaves at least one role out or has a fixed channel, so a default always takes part
    // in the comparison.
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<QByteArray>("file"); // a preset file written first, or none
    QTest::newRow("gltf-orm") << QStringList{"--preset", "gltf-orm", "--ao", "ao.png", "--roughness", "rough.png"}
                              << QByteArray();
    QTest::newRow("unreal-orm") << QStringList{"--preset", "unreal-orm", "--roughness", "rough.png"} << QByteArray();
    QTest::newRow("unity-hdrp-mask") << QStringList{"--preset", "unity-hdrp-mask", "--smoothness", "rough.png"}
                                     << QByteArray();
    QTest::newRow("unity-metallic-smoothness")
        << QStringList{"--preset", "unity-metallic-smoothness", "--roughness", "rough.png"} << QByteArray();
    // Red and blue have roles that are not given and so take their defaults, 0 and 128; alpha has
    // no role at all and is a plain constant.
    QTest::newRow("file with 0, 128, 255")
        << QStringList{"--preset-file", "defaults.json", "--roughness", "rough.png"}
        << QByteArray(R"({"name": "defaults", "description": "d", "channels": {"r": {"role": "metallic", "default": 0},
            "g": {"role": "roughness"}, "b": {"role": "occlusion", "default": 128}, "a": {"default": 255}}})");
    // The file itself asks for 16 bits, while the test passes --depth 8 and then 16. The 8-bit
    // check therefore also shows that the option wins over the file, and that defaults are still
    // levels out of 255.
    QTest::newRow("file at 16 bits") << QStringList{"--preset-file", "defaults.json", "--roughness", "rough.png"}
                                     << QByteArray(R"({"name": "defaults", "description": "d", "depth": 16,
            "channels": {"r": {"default": 0}, "g": {"role": "roughness"}, "b": {"default": 128},
            "a": {"default": 255}}})");
}

// A default is the same level at both depths: every 16-bit sample is its 8-bit sample times
// 257 (the maps are 8-bit and of the output's size, so nothing rounds).
void PresetsTest::presetDefaultsAtBothDepths()
{
    QFETCH(QStringList, preset);
    QFETCH(QByteArray, file);
    // Rows with a built-in preset need no file; the others overwrite the same defaults.json.
    if (!file.isEmpty())
        QVERIFY(TestData::writeFile(path("defaults.json"), file));
    QVERIFY(!packed(preset + QStringList{"--depth", "8"}, "eight.png").isEmpty());
    QVERIFY(!packed(preset + QStringList{"--depth", "16"}, "sixteen.png").isEmpty());
    const Samples16 eight = Samples16::read(path("eight.png"));
    const Samples16 sixteen = Samples16::read(path("sixteen.png"));
    // Depth, channels and size come before the samples, because the loop takes its bounds from the
    // 8-bit image and uses them on both.
    QCOMPARE(eight.bitDepth, 8);
    QCOMPARE(sixteen.bitDepth, 16);
    QCOMPARE(sixteen.channels, eight.channels);
    QCOMPARE(sixteen.size, eight.size);
    for (int y = 0; y < eight.size.height(); ++y) {
        for (int x = 0; x < eight.size.width(); ++x) {
            for (int c = 0; c < eight.channels; ++c) {
                // 257 maps the 8-bit range exactly onto the 16-bit one: 255 x 257 = 65535, and a
                // default of 128 becomes 32896.
                if (sixteen.at(x, y, c) != eight.at(x, y, c) * 257)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) channel %3: %4 at 16 bits, %5 at 8")
                                         .arg(x).arg(y).arg(c).arg(sixteen.at(x, y, c)).arg(eight.at(x, y, c))));
            }
        }
    }
}

void PresetsTest::presetsListsEveryBuiltIn()
{
    const CliRun result = run({"presets"});
    QCOMPARE(result.exitCode, 0);
    QStringList names;
    for (const QString &line : result.out.split(QLatin1Char('\n'))) {
        // A preset's own line starts at the left edge and its details are indented, so the name is
        // the text before the first colon of each line that does not begin with a space.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(' ')))
            names.append(line.section(QLatin1Char(':'), 0, 0));
    }
    // The order counts too: the list is alphabetical.
    QCOMPARE(names, (QStringList{"gltf-orm", "unity-hdrp-mask", "unity-metallic-smoothness", "unreal-orm"}));
    QVERIFY(result.out.contains(QStringLiteral("unity-hdrp-mask: Unity HDRP Lit mask map: metallic, occlusion, "
                                               "detail mask, smoothness (RGBA)\n"
                                               "  r  metallic      default 0\n"
                                               "  g  occlusion     default 255\n"
                                               "  b  detail-mask   default 255\n"
                                               "  a  smoothness    or roughness, inverted; required\n"
                                               "  output  <base>_unity-hdrp-mask.png, RGBA, 8 bits per channel\n"
                                               "  import  Texture Import Settings: sRGB (Color Texture) unchecked\n"
                                               "  follows High Definition Render Pipeline manual")));
}

void PresetsTest::presetMistakesAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The option list that two messages below share; they print it to show what the preset does
    // take.
    const QString gltf = QStringLiteral("--occlusion, --roughness (or --smoothness), --metallic");
    // Height is a role the tool knows, so the message says that the preset has no place for it; a
    // misspelt role below is an unknown option instead.
    QTest::newRow("role the preset does not use")
        << QStringList{"--preset", "gltf-orm", "--roughness", "rough.png", "--height", "ao.png"}
        << QStringLiteral("preset 'gltf-orm' has no place for height; it takes occlusion, roughness (or smoothness), "
                          "metallic");
    QTest::newRow("unknown role") << QStringList{"--preset", "gltf-orm", "--roughnes", "rough.png"}
                                  << QStringLiteral("unknown option 'roughnes': preset 'gltf-orm' takes %1").arg(gltf);
    // With a preset the maps are given by role, so the plain channel letters are refused.
    QTest::newRow("channel option with a preset") << QStringList{"--preset", "gltf-orm", "-g", "rough.png"}
                                                  << QStringLiteral("unknown option 'g': preset 'gltf-orm' takes %1").arg(gltf);
    // Smoothness has no default in this preset, so leaving it out is an error, while the missing
    // metallic and detail mask would be filled in.
    QTest::newRow("required role missing") << QStringList{"--preset", "unity-hdrp-mask", "--ao", "ao.png"}
                                           << "preset 'unity-hdrp-mask' needs a smoothness (or roughness) map for channel a";
    // Both roles would fill the same channel, one of them inverted, and neither is taken silently
    // over the other.
    QTest::newRow("role and its stand-in") << QStringList{"--preset", "gltf-orm", "--rough", "rough.png", "--gloss", "ao.png"}
                                           << "roughness and smoothness go to channel g of preset 'gltf-orm'; give only one";
    // Two spellings of one role, even with the same file, count as giving it twice. The message
    // uses the spellings the user typed.
    QTest::newRow("one role twice") << QStringList{"--preset", "gltf-orm", "--ao", "ao.png", "--occlusion", "ao.png",
                                                   "--rough", "rough.png"}
                                    << "--occlusion and --ao both give the occlusion map";
    // The message names the option as typed, --rough, and not the role behind it.
    QTest::newRow("bad constant for a role") << QStringList{"--preset", "gltf-orm", "--rough", "=2.0"}
                                             << "--rough: '=2.0' is out of range: with a decimal point a constant is a fraction "
                                                "from =0.0 to =1.0";
    QTest::newRow("unknown preset") << QStringList{"--preset", "hdrp", "--rough", "rough.png"}
                                    << "--preset: unknown preset 'hdrp' (presets: gltf-orm, unity-hdrp-mask, "
                                       "unity-metallic-smoothness, unreal-orm)";
}

void PresetsTest::presetMistakesAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun result = run(QStringList{"pack"} + arguments + QStringList{"-o", "never.png"});
    // Exit code 2 stands for a mistake in the arguments, unlike the 1 that batch-dir gives when a
    // set cannot be packed.
    QCOMPARE(result.exitCode, 2);
    // Only the first line is pinned down; what the tool prints after it is left open.
    QCOMPARE(result.err.section(QLatin1Char('\n'), 0, 0), QStringLiteral("vantrel-cli: ") + message);
    QVERIFY(!QFile::exists(path("never.png")));
}

void PresetsTest::userPresetFile()
{
    // Role names in a user's file become options: the role mask is filled by --mask. Opacity is
    // not given and takes its 255, and blue has no role and stays at 7.
    const QByteArray good = R"({"name": "mask-rgb", "description": "Masks", "suffix": "_M",
        "channels": {"r": {"role": "mask"}, "g": {"role": "opacity", "default": 255}, "b": {"default": 7}}})";
    QVERIFY(TestData::writeFile(path("mask-rgb.json"), good));
    QCOMPARE(packed({"--preset-file", "mask-rgb.json", "--mask", "ao.png"}, "user.png"),
             packed({"-r", "ao.png", "-g", "=255", "-b", "=7"}, "user-plain.png"));
    // A user's file is listed in the same form as the built-in presets.
    QVERIFY(run({"presets", "--preset-file", "mask-rgb.json"}).out.contains(QStringLiteral("mask-rgb: Masks\n")));

    for (const BrokenPreset &broken : BrokenPresets::all()) {
        QVERIFY(TestData::writeFile(path("broken.json"), broken.json));
        // Both commands must refuse the file with the same message; pack gets no maps, as the
        // preset has to be rejected before any are looked for.
        for (const QStringList &arguments : {QStringList{"presets", "--preset-file", "broken.json"},
                                             QStringList{"pack", "--preset-file", "broken.json", "-o", "never.png"}}) {
            const CliRun result = run(arguments);
            QCOMPARE(result.exitCode, 2);
            const QString first = result.err.section(QLatin1Char('\n'), 0, 0);
            // Compared from the start only, so the line may go on after the expected reason.
            QVERIFY2(first.startsWith(QStringLiteral("vantrel-cli: --preset-file: 'broken.json': ") + broken.reason),
                     qPrintable(first));
        }
    }
    QVERIFY(!QFile::exists(path("never.png")));
}

// Mixed spellings, cases and separators; a set with optional roles missing, one without a
// required role, a map the preset has no place for, a stray image and a stray file.
void PresetsTest::batchDirPlansPacksAndSkips()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("maps")));
    // The next three names differ in case, separator and format, but have the same base once case
    // is ignored, so they form one set, shown as rock.
    writeMap(QStringLiteral("maps/Rock_AO.png"), 11);
    writeMap(QStringLiteral("maps/rock-Roughness.tga"), 12);
    writeMap(QStringLiteral("maps/ROCK.metalness.png"), 13);
    writeMap(QStringLiteral("maps/Wood Gloss.png"), 14);
    writeMap(QStringLiteral("maps/wood_Height.png"), 15);
    // Has no separator at all: the capital letters split the name into Brick and the two words of
    // the role.
    writeMap(QStringLiteral("maps/BrickAmbientOcclusion.png"), 16);
    writeMap(QStringLiteral("maps/photo.png"), 17);
    QVERIFY(TestData::writeFile(path("maps/notes.txt"), "not a map"));

    const CliRun plan = run({"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out", "--dry-run"});
    // A dry run gives the same exit code as the real one would, so a script can test a folder
    // without packing it.
    QCOMPARE(plan.exitCode, 1); // Brick cannot be packed
    // Sets are listed by name without regard to case: Brick, rock, Wood. Files that were not used
    // follow in groups by reason.
    QCOMPARE(plan.out, QStringLiteral("gltf-orm: 8 bits per channel; import: linear: glTF reads "
                                      "metallicRoughnessTexture and occlusionTexture as linear data, never sRGB\n"
                                      "Brick -> out/Brick_gltf-orm.png\n"
                                      "  occlusion     BrickAmbientOcclusion.png\n"
                                      "  cannot be packed: preset 'gltf-orm' needs a roughness (or smoothness) map "
                                      "for channel g\n"
                                      "rock -> out/rock_gltf-orm.png\n"
                                      "  r  occlusion     Rock_AO.png (suffix 'ao')\n"
                                      "  g  roughness     rock-Roughness.tga (suffix 'roughness')\n"
                                      "  b  metallic      ROCK.metalness.png (suffix 'metalness')\n"
                                      "  memory: 1 MB, packed whole: its bands would take as much memory\n"
                                      "Wood -> out/Wood_gltf-orm.png\n"
                                      "  r  occlusion     missing: filled with 255\n"
                                      "  g  roughness     Wood Gloss.png (suffix 'gloss', smoothness inverted)\n"
                                      "  b  metallic      missing: filled with 0\n"
                                      "  memory: 1 MB, packed whole: its bands would take as much memory\n"
                                      "not used by gltf-orm: wood_Height.png (height)\n"
                                      "matched nothing: photo.png\n"
                                      "not images: notes.txt\n"));
    // A dry run does not even create the output folder.
    QVERIFY(!QDir(path("out")).exists());

    const CliRun first = run({"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out", "--jobs", "2"});
    QCOMPARE(first.exitCode, 1);
    // The set that fails does not hold up the others, and it is reported by name with the output
    // it would have had.
    QCOMPARE(first.err, QStringLiteral("2 packed, 1 failed\n"
                                       "set 'Brick' (out/Brick_gltf-orm.png): preset 'gltf-orm' needs a roughness "
                                       "(or smoothness) map for channel g\n"));
    QCOMPARE(TestData::readFile(path("out/rock_gltf-orm.png")),
             packed({"-r", "maps/Rock_AO.png", "-g", "maps/rock-Roughness.tga", "-b", "maps/ROCK.metalness.png"},
                    "rock-plain.png"));
    // Missing roles are filled with the preset's defaults, and the gloss map is inverted because
    // the channel holds roughness.
    QCOMPARE(TestData::readFile(path("out/Wood_gltf-orm.png")),
             packed({"-r", "=255", "-g", "maps/Wood Gloss.png", "--invert", "g", "-b", "=0"}, "wood-plain.png"));
    // Brick leaves no file behind. QDir sorts by name without regard to case by default, which
    // puts rock before Wood.
    QCOMPARE(QDir(path("out")).entryList(QDir::Files), (QStringList{"rock_gltf-orm.png", "Wood_gltf-orm.png"}));

    // Outputs dated after every map: nothing to do.
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    // Dates the outputs a minute ahead, so the result does not depend on how finely the file
    // system stores times.
    for (const char *output : {"out/rock_gltf-orm.png", "out/Wood_gltf-orm.png"}) {
        QFile file(path(output));
        // Qt can only set the time of an open file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(later, QFileDevice::FileModificationTime));
    }
    const CliRun unchanged = run({"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out", "--skip-unchanged",
                                  "--verbose"});
    QCOMPARE(unchanged.out, QStringLiteral("unchanged 'out/rock_gltf-orm.png'\nunchanged 'out/Wood_gltf-orm.png'\n"));
    // Brick still counts as failed: a set that cannot be packed has no output that could be
    // unchanged.
    QVERIFY(unchanged.err.startsWith(QStringLiteral("0 packed, 1 failed, 2 unchanged\n")));
    // The date set above is still there, so the file was really not written again.
    QCOMPARE(QFileInfo(path("out/rock_gltf-orm.png")).lastModified(), later);

    // A map edited since: its set alone is packed again.
    writeMap(QStringLiteral("maps/Wood Gloss.png"), 18);
    QFile gloss(path("maps/Wood Gloss.png"));
    QVERIFY(gloss.open(QIODevice::ReadWrite));
    // writeMap dates the file now, which is before `later`. Without this step the map would look
    // older than its output and be skipped.
    QVERIFY(gloss.setFileTime(later.addSecs(60), QFileDevice::FileModificationTime));
    const CliRun touched = run({"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out", "--skip-unchanged"});
    QVERIFY(touched.err.startsWith(QStringLiteral("1 packed, 1 failed, 1 unchanged\n")));
    // rock keeps its date, so only the set with the edited map was packed.
    QCOMPARE(QFileInfo(path("out/rock_gltf-orm.png")).lastModified(), later);
    // Compared with a fresh plain pack, so the new pixels have to be in the output, not just a new
    // date.
    QCOMPARE(TestData::readFile(path("out/Wood_gltf-orm.png")),
             packed({"-r", "=255", "-g", "maps/Wood Gloss.png", "--invert", "g", "-b", "=0"}, "wood-plain.png"));
}

// A role word only counts as the last word: material names holding one ("metal_plate") are
// no maps, and the plan says why each such file was left out. Maps of different sizes are
// stretched, which the plan and the summary say without --verbose.
void PresetsTest::batchDirSaysWhatItDidNotTake()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("guess")));
    writeMap(QStringLiteral("guess/metal_plate_diff_1k.png"), 21);
    writeMap(QStringLiteral("guess/metal_plate_nor_gl_1k.png"), 22);
    // A role word with no name before it belongs to no set, so this file is left out as well.
    writeMap(QStringLiteral("guess/ao.png"), 23);
    writeMap(QStringLiteral("guess/rock_ao.png"), 24);
    // The only map that is not 32 x 32. The output takes this size, and rock_ao.png is stretched
    // to it.
    QVERIFY(TestData::noise(QSize(64, 48), QImage::Format_Grayscale8, 25).save(path("guess/rock_rough.png")));
    const QString sizes = QStringLiteral("maps of different sizes, stretched to 64 x 48: rock_ao.png 32 x 32, "
                                         "rock_rough.png 64 x 48");

    // Without -o the outputs are planned next to the maps, as the guess/ path in the plan shows.
    const CliRun plan = run({"batch-dir", "guess", "--preset", "gltf-orm", "--dry-run"});
    // Files that match nothing are no failure; the one set found can be packed, so the exit code
    // is 0.
    QCOMPARE(plan.exitCode, 0);
    QCOMPARE(plan.out, QStringLiteral("gltf-orm: 8 bits per channel; import: linear: glTF reads "
                                      "metallicRoughnessTexture and occlusionTexture as linear data, never sRGB\n"
                                      "rock -> guess/rock_gltf-orm.png\n"
                                      "  r  occlusion     rock_ao.png (suffix 'ao')\n"
                                      "  g  roughness     rock_rough.png (suffix 'rough')\n"
                                      "  b  metallic      missing: filled with 0\n"
                                      "  %1\n"
                                      "  memory: 1 MB, packed whole: 'guess/rock_ao.png' is scaled as a whole\n"
                                      "matched nothing: ao.png (no name besides 'ao'), metal_plate_diff_1k.png ('metal' "
                                      "is not the last word), metal_plate_nor_gl_1k.png ('metal' is not the last word)\n")
                           .arg(sizes));

    // Read before the run, because outputs go into the same folder as the maps and a file left out
    // must keep its bytes.
    const QByteArray diffuse = TestData::readFile(path("guess/metal_plate_diff_1k.png"));
    const CliRun packedRun = run({"batch-dir", "guess", "--preset", "gltf-orm"});
    QCOMPARE(packedRun.exitCode, 0);
    // The note about stretching appears without --verbose and names the set and its output, using
    // the same text as the plan.
    QCOMPARE(packedRun.err, QStringLiteral("1 packed, 0 failed\nnote: set 'rock' (guess/rock_gltf-orm.png): %1\n").arg(sizes));
    QCOMPARE(QImage(path("guess/rock_gltf-orm.png")).size(), QSize(64, 48));
    QCOMPARE(TestData::readFile(path("guess/metal_plate_diff_1k.png")), diffuse);
    // No set may be made from the metal_plate files, although their names hold a role word.
    QVERIFY(!QFile::exists(path("guess/metal_plate_gltf-orm.png")));
}

// The class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(PresetsTest)
#include "tst_presets.moc"
