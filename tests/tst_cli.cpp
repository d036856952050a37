/*
 * Checks the command line tool end to end by running it as a process on fixture images and
 * comparing exit codes, both output streams and the bytes of the written files. The expected bytes
 * come from calling the texture processor and export service in this process with the same slots,
 * so the tool is held to the desktop result and not to stored reference files. Fixtures are
 * created once in a temporary folder that the tests then share, and several tests add their own
 * files or subfolders to it. Table-driven tests get their rows from the function of the same name
 * ending in _data.
 */
#include "base/Version.h"
#include "core/ChannelState.h"
#include "CliProcess.h"
#include "export/ExportService.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/SourceImageReader.h"
#include "TestData.h"
#include "core/TextureProcessor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace {

// One slot as the tests write it: "FILE" or "FILE:c", empty for an empty slot.
struct SlotText
{
    // Relative to the test folder; an empty name is what marks the slot as empty.
    QString file;
    TextureChannel component = TextureChannel::Red;
};

// Splits off a component letter by looking for a colon just before the last character.
// "rgba.png:a" gives "rgba.png" and index 3 in "rgba", while "ao.png" has no colon there and is
// read through its red component.
SlotText slotText(const QString &text)
{
    // The length test comes first because at() needs a valid index, and three characters is the
    // shortest text that still leaves a file name before the colon.
    if (text.size() >= 3 && text.at(text.size() - 2) == QLatin1Char(':'))
        return {text.left(text.size() - 2), TextureChannel(QStringLiteral("rgba").indexOf(text.back()))};
    return {text, TextureChannel::Red};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, apart from initTestCase and the
// _data functions, which it treats specially. A test that adds files must therefore not use names
// that a later test expects to be absent.
class CliTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void helpAndVersion();
    void packMatchesDesktopExport_data();
    void packMatchesDesktopExport();
    void splitGivesPlanesAndPacksBack();
    void nonSquareSourceNotedUnderVerbose();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void batchPacksGoodSetsDespiteBadOnes();
    void batchResultsSameForAnyJobCount();
    void unusableManifestFails_data();
    void unusableManifestFails();

private:
    // Gives the full path in the test folder for use in this process. QTemporaryDir returns an
    // empty string for an absolute name, so callers pass relative ones.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    CliRun run(const QStringList &arguments) const;
    QByteArray desktopExport(const QStringList &sources, const QString &invert, bool alpha, const QSize &size,
                             const QString &suffix) const;

    // The folder and what the tests wrote into it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

// The tool is given the test folder, so a relative name in its arguments and the same name passed
// to path() refer to one file.
CliRun CliTest::run(const QStringList &arguments) const
{
    return CliProcess::run(arguments, m_dir.path());
}

// What the desktop program exports for the same slots: the processor's texture
// through the export service.
QByteArray CliTest::desktopExport(const QStringList &sources, const QString &invert, bool alpha, const QSize &size,
                                  const QString &suffix) const
{
    // The array index is the output channel in r, g, b, a order, matching both the order of the
    // sources list and the letters looked up in the invert text.
    std::array<ChannelState, 4> slotStates;
    for (int index = 0; index < 4; ++index) {
        ChannelState &state = slotStates[index];
        state = ChannelState(TextureChannel(index));
        // Inversion is set before the empty-slot check because an empty slot can be inverted too.
        // With sources "", "rough.png", "", "" and invert "ba", slots 2 and 3 have no image but
        // still reach the processor as inverted.
        state.inverted = invert.contains(QStringLiteral("rgba").at(index));
        const SlotText text = slotText(sources[index]);
        if (text.file.isEmpty())
            continue;
        SourceImageReader::read(path(text.file), &state.image);
        state.hasTexture = true;
        state.sourceChannel = text.component;
    }
    const QImage packed = TextureProcessor::buildPackedTexture(slotStates[0], slotStates[1], slotStates[2],
                                                               slotStates[3], size, alpha);
    // The name depends on the suffix alone, so a later call with the same suffix overwrites the
    // file. That is fine because the bytes are read back before returning. A failed write returns
    // an empty array, which cannot match a file that the tool did write.
    const QString file = path(QStringLiteral("desktop.") + suffix);
    return ExportService::writeImage(file, packed) ? TestData::readFile(file) : QByteArray();
}

// Qt Test calls this once before the other tests, and skips them if a check here fails.
void CliTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Fixtures are written through the toolkit, which needs our TGA writer.
    ImageFormatPlugins::ensureRegistered();
    const QSize square(64, 64);
    QVERIFY(TestData::noise(square, QImage::Format_Grayscale8, 1).save(path("ao.png")));
    QVERIFY(TestData::noise(square, QImage::Format_Grayscale8, 2).save(path("rough.png")));
    QVERIFY(TestData::noise(square, QImage::Format_Grayscale8, 3).save(path("metal.tga")));
    QVERIFY(TestData::noise(square, QImage::Format_ARGB32, 4).save(path("rgba.png")));
    // Neither of these two is square, and each is larger than the other in one direction. Packed
    // together without a size, 64 x 32 and 32 x 48 must give 64 x 48.
    QVERIFY(TestData::noise(QSize(64, 32), QImage::Format_RGB32, 5).save(path("wide.png")));
    QVERIFY(TestData::noise(QSize(32, 48), QImage::Format_Grayscale8, 6).save(path("tall.bmp")));
    // The name has an image suffix but the contents are plain text, so opening succeeds and
    // decoding has to fail.
    QVERIFY(TestData::writeFile(path("broken.png"), "not an image at all"));
    // The folder serves two purposes: it is passed where a source file is expected, and it holds a
    // file whose name contains a comma and a space, which a manifest can carry only inside quotes.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("maps/more")));
    QVERIFY(TestData::noise(QSize(16, 16), QImage::Format_Grayscale8, 7).save(path("maps/height, v2.png")));
}

void CliTest::helpAndVersion()
{
    const CliRun version = run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The whole output is compared, including the final newline, so extra text on this stream
    // would fail the test.
    QCOMPARE(version.out, QStringLiteral("vantrel-cli %1\n").arg(QLatin1String(Version::text)));
    for (const QStringList &arguments : {QStringList{"--help"}, QStringList{"--help-all"}, QStringList{"pack", "-h"},
                                         QStringList{"split", "--help"}, QStringList{"batch", "--help"}}) {
        const CliRun help = run(arguments);
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QStringLiteral("Usage:")));
        // Help that was asked for belongs on standard output with exit code 0; the error stream
        // has to stay empty.
        QVERIFY(help.err.isEmpty());
    }
}

void CliTest::packMatchesDesktopExport_data()
{
    // The size column is the text given to --size, or empty to leave the option out. The
    // expectedSize column is what the tool must then arrive at, and it is also handed to the
    // desktop path, which is not asked to work out a size itself.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("invert");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("three maps, RGB PNG") << QStringList{"ao.png", "rough.png", "metal.tga", ""} << "" << false << ""
                                         << QSize(64, 64) << "png";
    QTest::newRow("components of one file, RGBA")
        << QStringList{"rgba.png:r", "rgba.png:g", "rgba.png:b", "rgba.png:a"} << "" << true << "" << QSize(64, 64)
        << "png";
    // The green component of ao.png is taken from a grayscale file, so a component letter is also
    // covered for a source without separate colours.
    QTest::newRow("components exchanged, TGA")
        << QStringList{"rgba.png:a", "rgba.png:b", "ao.png:g", "rgba.png:r"} << "" << true << "" << QSize(64, 64)
        << "tga";
    QTest::newRow("inverted r and g, BMP") << QStringList{"ao.png", "rough.png", "metal.tga", ""} << "rg" << false << ""
                                           << QSize(64, 64) << "bmp";
    // Blue and alpha have no source here but are inverted, which checks that the tool passes
    // inversion on for empty slots.
    QTest::newRow("empty slots, inverted empty alpha")
        << QStringList{"", "rough.png", "", ""} << "ba" << true << "" << QSize(64, 64) << "png";
    QTest::newRow("square size given") << QStringList{"ao.png", "rough.png", "metal.tga", ""} << "" << false << "32"
                                       << QSize(32, 32) << "png";
    QTest::newRow("width and height given") << QStringList{"ao.png", "", "", "rgba.png:a"} << "" << true << "100x17"
                                            << QSize(100, 17) << "tga";
    QTest::newRow("largest width and height of different sources")
        << QStringList{"wide.png", "tall.bmp", "", ""} << "" << false << "" << QSize(64, 48) << "png";
    // With no source to take a size from, the 8 x 4 comes entirely from the option.
    QTest::newRow("no source, size only") << QStringList{"", "", "", ""} << "r" << true << "8x4" << QSize(8, 4)
                                          << "png";
}

void CliTest::packMatchesDesktopExport()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, invert);
    QFETCH(bool, alpha);
    QFETCH(QString, size);
    QFETCH(QSize, expectedSize);
    QFETCH(QString, suffix);

    QStringList arguments{QStringLiteral("pack")};
    const char *const options[] = {"-r", "-g", "-b", "-a"};
    // Empty slots are left out of the command line instead of being passed as empty values, so the
    // tool sees what a user would type.
    for (int index = 0; index < 4; ++index) {
        if (!sources[index].isEmpty())
            arguments << QString::fromLatin1(options[index]) << sources[index];
    }
    if (alpha)
        arguments << QStringLiteral("--alpha");
    if (!invert.isEmpty())
        arguments << QStringLiteral("--invert") << invert;
    if (!size.isEmpty())
        arguments << QStringLiteral("--size") << size;
    const QString output = QStringLiteral("packed.") + suffix;
    arguments << QStringLiteral("-o") << output;

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    // A successful pack without --verbose must print nothing on either stream.
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QString());
    QCOMPARE(QImage(path(output)).size(), expectedSize);
    // Comparing file bytes instead of pixels also covers the encoding, such as pixel format and
    // writer settings. The size is checked first so that a wrong size is reported as such and not
    // as a byte mismatch.
    QCOMPARE(TestData::readFile(path(output)), desktopExport(sources, invert, alpha, expectedSize, suffix));
}

void CliTest::splitGivesPlanesAndPacksBack()
{
    // The folder does not exist yet: split makes it, as batch-dir makes its output folder.
    QVERIFY(!QFileInfo::exists(path("parts")));
    QCOMPARE(run({"split", "rgba.png", "--alpha", "-o", "parts/rgba"}).exitCode, 0);
    // Format_RGBA8888 stores red, green, blue, alpha in that byte order on every platform, so byte
    // x * 4 + component is the wanted value. For x = 3 and blue (2) that is byte 14 of the row.
    const QImage source = QImage(path("rgba.png")).convertToFormat(QImage::Format_RGBA8888);
    const char letters[] = "rgba";
    for (int component = 0; component < 4; ++component) {
        const QImage plane(path(QStringLiteral("parts/rgba_%1.png").arg(letters[component])));
        // The format check must come before the pixel loop, which reads one byte per pixel and
        // would be wrong for a wider format.
        QCOMPARE(plane.format(), QImage::Format_Grayscale8);
        QCOMPARE(plane.size(), source.size());
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x)
                QCOMPARE(int(plane.constScanLine(y)[x]), int(source.constScanLine(y)[x * 4 + component]));
    }

    // Packing the four planes must restore the source pixels exactly, and must also give the same
    // file as packing the components straight from rgba.png.
    const CliRun pack = run({"pack", "-r", "parts/rgba_r.png", "-g", "parts/rgba_g.png", "-b", "parts/rgba_b.png",
                             "-a", "parts/rgba_a.png", "--alpha", "-o", "repacked.png"});
    QCOMPARE(pack.exitCode, 0);
    QCOMPARE(QImage(path("repacked.png")).convertToFormat(QImage::Format_RGBA8888), source);
    QCOMPARE(TestData::readFile(path("repacked.png")),
             desktopExport({"rgba.png:r", "rgba.png:g", "rgba.png:b", "rgba.png:a"}, QString(), true, source.size(),
                           "png"));

    // A different prefix is used because parts/rgba_a.png already exists from the first split.
    // Without --alpha the blue plane is written but no alpha plane.
    QCOMPARE(run({"split", "rgba.png", "-o", "parts/rgb"}).exitCode, 0);
    QVERIFY(QFile::exists(path("parts/rgb_b.png")));
    QVERIFY(!QFile::exists(path("parts/rgb_a.png")));
}

void CliTest::nonSquareSourceNotedUnderVerbose()
{
    // The non-square source is accepted without a word unless --verbose is given.
    const CliRun quiet = run({"pack", "-r", "wide.png", "-o", "wide-packed.png"});
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(quiet.out + quiet.err, QString());

    // The same file feeds two slots, yet the expected output holds one note for it. The size
    // option makes the output 64 x 64, which differs from the source's 64 x 32.
    const CliRun verbose = run({"pack", "-r", "wide.png", "-g", "wide.png:g", "--size", "64", "-o",
                                "wide-packed.png", "--verbose"});
    QCOMPARE(verbose.exitCode, 0);
    QCOMPARE(verbose.out, QStringLiteral("note: 'wide.png' is not square (64 x 32); output is 64 x 64\n"
                                         "wrote 'wide-packed.png' (64 x 64, RGB)\n"));
}

void CliTest::badInputChangesNothing_data()
{
    // The message column holds the start of the first error line after the program name, not the
    // whole line. This lets the unwritable output row stop before the reason, which can vary
    // between systems.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Usage errors: the arguments themselves are wrong.
    QTest::newRow("unknown component letter") << QStringList{"pack", "-r", "ao.png:x", "-o", "keep.png"} << 2
                                              << "-r: 'ao.png:x': unknown component 'x' (use r, g, b or a)";
    QTest::newRow("size 0") << QStringList{"pack", "-r", "ao.png", "--size", "0", "-o", "keep.png"} << 2
                            << "--size: '0' is out of range (1 to 16384)";
    // One more than the limit, and in the height alone, so both numbers of WxH have to be checked.
    QTest::newRow("size too large") << QStringList{"pack", "-r", "ao.png", "--size", "64x16385", "-o", "keep.png"}
                                    << 2 << "--size: '64x16385' is out of range (1 to 16384)";
    QTest::newRow("size not a number") << QStringList{"pack", "-r", "ao.png", "--size", "big", "-o", "keep.png"} << 2
                                       << "--size: 'big' is not a size (W or WxH)";
    QTest::newRow("unknown invert channel") << QStringList{"pack", "-r", "ao.png", "--invert", "rx", "-o", "keep.png"}
                                            << 2 << "--invert: 'rx': unknown channel 'x' (use r, g, b or a)";
    QTest::newRow("alpha source without --alpha") << QStringList{"pack", "-r", "ao.png", "-a", "ao.png", "-o", "keep.png"}
                                                  << 2 << "an alpha source needs RGBA output (--alpha, or yes in the alpha column)";
    QTest::newRow("alpha inverted without --alpha")
        << QStringList{"pack", "-r", "ao.png", "--invert", "ra", "-o", "keep.png"} << 2
        << "inverting alpha needs RGBA output (--alpha, or yes in the alpha column)";
    QTest::newRow("suffix with no writer") << QStringList{"pack", "-r", "ao.png", "-o", "out.xyz"} << 2
                                           << "'out.xyz': no writer for this file type (use .png, .tga, .bmp, .tif, .tiff, .dds or .ktx2)";
    QTest::newRow("lossy suffix") << QStringList{"pack", "-r", "ao.png", "-o", "out.jpg"} << 2
                                  << "'out.jpg': no writer for this file type (use .png, .tga, .bmp, .tif, .tiff, .dds or .ktx2)";
    // Exit code 2 also covers arguments that are missing, not just those that are malformed.
    QTest::newRow("no output") << QStringList{"pack", "-r", "ao.png"} << 2 << "no output file given";
    QTest::newRow("nothing to pack") << QStringList{"pack", "-o", "keep.png"} << 2
                                     << "nothing to pack: give a source or a size";
    const QString constantRange = QStringLiteral("(=0 to =255, or =0.0 to =1.0)");
    // Without a decimal point a constant is a whole number up to 255, so 256 is the first value
    // refused. Row names are built from the constant because each row needs a name of its own.
    for (const char *constant : {"=256", "=999999999"})
        QTest::addRow("constant %s", constant) << QStringList{"pack", "-r", "ao.png", "-g", constant, "-o", "keep.png"}
                                               << 2
                                               << QStringLiteral("-g: '%1' is out of range: a whole number is from =0 to =255")
                                                      .arg(constant);
    // A decimal point switches the constant to a fraction, so 1.5 is refused although it would lie
    // within 0 to 255. The error explains this rule instead of giving the whole-number range.
    for (const char *constant : {"=1.5", "=1.01"})
        QTest::addRow("constant %s", constant) << QStringList{"pack", "-r", "ao.png", "-g", constant, "-o", "keep.png"}
                                               << 2
                                               << QStringLiteral("-g: '%1' is out of range: with a decimal point a "
                                                                 "constant is a fraction from =0.0 to =1.0")
                                                      .arg(constant);
    // These are refused for their form and not their value: a sign, letters, no digits,
    // hexadecimal, an exponent and a leading space. The message therefore names both accepted
    // ranges.
    for (const char *constant : {"=-1", "=abc", "=", "=.", "=0x10", "=1e2", "= 5"})
        QTest::addRow("constant %s", constant) << QStringList{"pack", "-r", "ao.png", "-g", constant, "-o", "keep.png"}
                                               << 2 << QStringLiteral("-g: '%1' is not a constant %2").arg(constant, constantRange);
    QTest::newRow("constant alone, no size") << QStringList{"pack", "-g", "=0.5", "-o", "keep.png"} << 2
                                             << "a constant has no size of its own: give --size (or a size cell)";
    QTest::newRow("unknown option") << QStringList{"pack", "-r", "ao.png", "--colour", "-o", "keep.png"} << 2
                                    << "Unknown option 'colour'.";
    QTest::newRow("unknown command") << QStringList{"squash", "ao.png"} << 2 << "unknown command 'squash'";
    QTest::newRow("no command") << QStringList{} << 2 << "no command given (pack, split, batch, batch-dir, presets, verify or info)";
    QTest::newRow("split without input") << QStringList{"split", "-o", "keep"} << 2
                                         << "split needs the packed texture to read";
    QTest::newRow("split without prefix") << QStringList{"split", "rgba.png"} << 2 << "no output prefix given (-o PREFIX)";
    QTest::newRow("stray pack argument") << QStringList{"pack", "-r", "ao.png", "extra.png", "-o", "keep.png"} << 2
                                         << "unexpected argument 'extra.png'";
    QTest::newRow("two manifests") << QStringList{"batch", "one.csv", "two.csv"} << 2
                                   << "unexpected argument 'two.csv'";
    // No sets.csv exists at the top of the test folder, so the expected exit code 2 also shows
    // that a bad option is reported ahead of a missing manifest.
    QTest::newRow("jobs 0") << QStringList{"batch", "sets.csv", "--jobs", "0"} << 2
                            << "--jobs: '0' is not a number from 1 to 1024";
    // Failed work: the arguments are fine, the files are not.
    QTest::newRow("missing source") << QStringList{"pack", "-r", "ao.png", "-g", "missing.png", "-o", "keep.png"} << 1
                                    << "'missing.png': no such file";
    QTest::newRow("undecodable source") << QStringList{"pack", "-r", "broken.png", "-o", "keep.png"} << 1
                                        << "'broken.png': not an image Vantrel can read";
    QTest::newRow("folder as source") << QStringList{"pack", "-r", "maps", "-o", "keep.png"} << 1
                                      << "'maps': not a file";
    QTest::newRow("unwritable output") << QStringList{"pack", "-r", "ao.png", "-o", "no/such/folder/out.png"} << 1
                                       << "'no/such/folder/out.png': could not be written: ";
    QTest::newRow("split of a missing file") << QStringList{"split", "missing.png", "-o", "keep"} << 1
                                             << "'missing.png': no such file";
}

void CliTest::badInputChangesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QByteArray previous = "a good earlier export";
    // The file is written again for every row, and before the folder is listed, so that each row
    // starts from the same state and keep.png is part of the listing.
    QVERIFY(TestData::writeFile(path("keep.png"), previous));
    // Names at the top level are enough to reveal a stray output, a leftover temporary file or a
    // newly made folder such as "no".
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, QString());
    const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // value(0) gives an empty string when nothing was printed, so a silent failure is reported by
    // this check instead of reading past the end of the list.
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("vantrel-cli: ") + message), qPrintable(result.err));
    // A usage error prints the message and a hint, while failed work prints the message alone.
    // Checking the count here also makes the access to lines[1] below valid.
    QCOMPARE(lines.size(), exitCode == 2 ? 2 : 1);
    if (exitCode == 2)
        QCOMPARE(lines[1], QStringLiteral("Try 'vantrel-cli --help' for more information."));
    QCOMPARE(TestData::readFile(path("keep.png")), previous);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), before);
}

void CliTest::batchPacksGoodSetsDespiteBadOnes()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("batch/out")));
    const QString absolute = path("rough.png");
    // Source and output paths are resolved from the manifest's folder, hence the "../" before the
    // fixtures. The rows mix good and bad sets, with Windows line ends, a blank line, a quoted
    // cell containing a comma, an absolute path and a row with too few cells.
    const QByteArray manifest = "out,r,g,b,a,alpha,invert,size\r\n"
                                "out/one.png,../ao.png,../rough.png,../metal.tga,,,,\r\n"
                                "out/two.tga,../rgba.png:a,../rgba.png:b,,../ao.png,yes,rg,32\r\n"
                                "\r\n"
                                "out/three.png,missing.png,,,,,,\r\n"
                                "out/four.png,../ao.png,,,,,,0\r\n"
                                "out/five.bmp,\"../maps/height, v2.png\"," + absolute.toUtf8() + ",,,,b,20x10\r\n"
                                "out/six.png,../ao.png:q,,,,,,\r\n"
                                "out/seven.png,../ao.png,,\r\n"
                                "out/./one.png,../rough.png,,,,,,\r\n";
    QVERIFY(TestData::writeFile(path("batch/sets.csv"), manifest));

    const CliRun result = run({"batch", "batch/sets.csv", "--jobs", "2"});
    // One failed set is enough for exit code 1, even though three others were packed.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QString());
    const QString outFolder = QDir::cleanPath(path("batch/out"));
    const QStringList expected = {
        QStringLiteral("3 packed, 5 failed"),
        QStringLiteral("line 5 (%1/three.png): '%2': no such file").arg(outFolder, QDir::cleanPath(path("batch/missing.png"))),
        QStringLiteral("line 6 (%1/four.png): column 'size': '0' is out of range (1 to 16384)").arg(outFolder),
        QStringLiteral("line 8 (%1/six.png): column 'r': '../ao.png:q': unknown component 'q' (use r, g, b or a)").arg(outFolder),
        QStringLiteral("line 9: 4 cells where the header has 8"),
        QStringLiteral("line 10 (%1/./one.png): '%1/./one.png': already the output of line 2").arg(outFolder),
    };
    QCOMPARE(result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

    QCOMPARE(TestData::readFile(path("batch/out/one.png")),
             desktopExport({"ao.png", "rough.png", "metal.tga", ""}, "", false, QSize(64, 64), "png"));
    QCOMPARE(TestData::readFile(path("batch/out/two.tga")),
             desktopExport({"rgba.png:a", "rgba.png:b", "", "ao.png"}, "rg", true, QSize(32, 32), "tga"));
    QCOMPARE(TestData::readFile(path("batch/out/five.bmp")),
             desktopExport({"maps/height, v2.png", "rough.png", "", ""}, "b", false, QSize(20, 10), "bmp"));
    // The failed sets must leave no file behind. QDir lists by name by default, so the expected
    // names are in alphabetical order.
    QCOMPARE(QDir(path("batch/out")).entryList(QDir::Files), (QStringList{"five.bmp", "one.png", "two.tga"}));
}

void CliTest::batchResultsSameForAnyJobCount()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("jobs")));
    QByteArray manifest = "out,r,g,b,a,alpha,invert,size\n";
    // Component and size change with the set, so results that ended up under the wrong name would
    // be noticed. Set 5, for example, takes component index 5 % 4 = 1, which is g, and size 16 + 5
    // * 8 = 56. The "1" in the alpha column has to count as yes, since these sets have an alpha
    // source.
    for (int set = 0; set < 8; ++set)
        manifest += QStringLiteral("set%1.png,../ao.png,../rgba.png:%2,../metal.tga,../rough.png,1,,%3\n")
                        .arg(set)
                        .arg(QChar("rgba"[set % 4]))
                        .arg(16 + set * 8)
                        .toUtf8();
    QVERIFY(TestData::writeFile(path("jobs/sets.csv"), manifest));

    // The second run overwrites the files of the first, so the first run's bytes are kept in
    // memory for the comparison.
    QList<QByteArray> firstRun;
    for (const char *jobs : {"1", "3"}) {
        const CliRun result = run({"batch", "jobs/sets.csv", "--jobs", jobs});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QStringLiteral("8 packed, 0 failed\n"));
        for (int set = 0; set < 8; ++set) {
            const QByteArray bytes = TestData::readFile(path(QStringLiteral("jobs/set%1.png").arg(set)));
            QVERIFY(!bytes.isEmpty());
            // The list fills up during the run with one job. From then on its size stays 8, and
            // the run with three jobs is compared set by set.
            if (firstRun.size() < 8)
                firstRun.append(bytes);
            else
                QCOMPARE(bytes, firstRun[set]);
        }
    }
}

void CliTest::unusableManifestFails_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    // A null array means that no file is written at all, unlike the next row, whose file exists
    // but holds blank lines only.
    QTest::newRow("missing") << QByteArray() << "cannot be read";
    QTest::newRow("empty") << QByteArray("\n\n") << "empty manifest, no header out,r,g,b,a,alpha,invert,size";
    QTest::newRow("wrong header") << QByteArray("out,red,green\nx.png,ao.png,\n")
                                  << "line 1: the header must be out,r,g,b,a,alpha,invert,size";
}

void CliTest::unusableManifestFails()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    // Naming the file after the row keeps the rows apart, so the missing row cannot pick up a
    // manifest that another row wrote.
    const QString manifest = QStringLiteral("manifest-%1.csv").arg(QTest::currentDataTag());
    if (!contents.isNull())
        QVERIFY(TestData::writeFile(path(manifest), contents));
    const CliRun result = run({"batch", manifest});
    // A manifest that cannot be used counts as failed work, not as a usage error, so the code is 1
    // and not 2.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("vantrel-cli: '%1': ").arg(manifest)), qPrintable(result.err));
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

// The test class is declared in a source file and uses Q_OBJECT, so its generated moc code has to
// be included here, after the class.
QTEST_MAIN(CliTest)
#include "tst_cli.moc"
