/*
 * Checks that 16-bit samples come through the whole chain unchanged, or changed by exact and
 * predictable arithmetic. One half calls the reader, the plane builder and the writers directly;
 * the other half runs the command-line program and examines its exit code, its messages and the
 * files it leaves. Both halves share a temporary folder, which initTestCase() fills with noise
 * images before the tests read them. Expected values are worked out apart from the code under
 * test, by plain per-pixel loops, by hand-computed numbers or by reading files back through
 * Samples16. The recurring rules are that an 8-bit value widens by times 257 and that inversion is
 * 65535 minus the value.
 */
#include "CliProcess.h"
#include "ReferenceProcessor.h"
#include "Samples16.h"
#include "TestData.h"
#include "core/TextureProcessor.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/SourceImageReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Sixteen bits end to end: 16-bit and floating-point sources, the 16-bit planes, and PNG and
// TIFF outputs read back sample by sample with libpng and libtiff.
class SixteenBitsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the test functions. The images it saves are inputs to many of
    // them, so a test that writes files must use other names.
    void initTestCase();

    // The tests from here to the next group call the library in process. Qt Test pairs each X()
    // with X_data(), whose rows it feeds to X() one at a time through QFETCH.
    void planeKeepsSourceValues_data();
    void planeKeepsSourceValues();
    void constantsAndFills_data();
    void constantsAndFills();
    void scaledPlaneIsResampledByArea_data();
    void scaledPlaneIsResampledByArea();
    void writersKeepEverySample_data();
    void writersKeepEverySample();
    void readerKeepsSixteenBits_data();
    void readerKeepsSixteenBits();
    void exrMapsOntoSixteenBits_data();
    void exrMapsOntoSixteenBits();
    void exrRefusesNonFiniteValues_data();
    void exrRefusesNonFiniteValues();
    void exrRefusesDamagedFiles_data();
    void exrRefusesDamagedFiles();

    // These tests start the command-line program, so they also cover argument parsing, messages
    // and exit codes. In the cases below, code 2 goes with arguments that are refused and code 1
    // with work that fails.
    void cliPacksAtSixteenBits_data();
    void cliPacksAtSixteenBits();
    void cliConstantsAtSixteenBits_data();
    void cliConstantsAtSixteenBits();
    void cliScalesAtSixteenBits();
    void cliExrSources_data();
    void cliExrSources();
    void cliRefusesSixteenBitsInEightBitFormats_data();
    void cliRefusesSixteenBitsInEightBitFormats();
    void cliEightBitPackRoundsAndSaysSo();
    void cliSplitsAtSixteenBits_data();
    void cliSplitsAtSixteenBits();
    void cliBatchDepthColumn();
    void cliBudgetCountsTwoBytesAtSixteenBits();
    void cliBudgetCountsSixteenBitScalingBeforeDecoding();
    void cliPresetsNameTheirImportSetting();

private:
    // Tests pass bare file names to the program and open the same files through path(), so both
    // must stay based on m_dir.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    CliRun run(const QStringList &arguments) const { return CliProcess::run(arguments, m_dir.path()); }
    // Writes `image` as `name` with our writer (PNG or TIFF by suffix).
    void save(const QImage &image, const QString &name) const;

    // Holds the inputs and outputs of the whole run. QTemporaryDir deletes the folder when the
    // test object is destroyed.
    QTemporaryDir m_dir;
};

namespace {

// Repeatable pseudo-random 16-bit samples in `format` (Format_Grayscale16, RGBX64 or RGBA64).
QImage noise16(const QSize &size, QImage::Format format, quint32 seed)
{
    // The generator state runs on across rows and depends on nothing but the seed, so the same
    // size, format and seed give the same image on every run. Callers use different seeds to make
    // mixed-up files or slots show as wrong values.
    QImage image(size, format);
    const int components = format == QImage::Format_Grayscale16 ? 1 : 4;
    for (int y = 0; y < size.height(); ++y) {
        // Each row is fetched by scanLine() because rows may be padded to a multiple of four
        // bytes; one running pointer over the image would drift at odd widths.
        quint16 *row = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int i = 0; i < size.width() * components; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Takes the upper half of the state: in a generator modulo 2 to the power 32 the low
            // bits repeat after short periods and would make poor noise.
            row[i] = quint16(seed >> 16);
            // The fourth component of RGBX64 must stay at full value, since Qt treats that format
            // as opaque and the alpha expected from it is 65535.
            if (format == QImage::Format_RGBX64 && i % 4 == 3)
                row[i] = 65535;
        }
    }
    return image;
}

// Builds a packer slot in memory. `component` is the part of the image to read, while `channel` is
// the output the slot stands for; the second matters when the image is null, because an empty
// alpha slot is filled differently from an empty colour slot.
ChannelState slotOf(const QImage &image, TextureChannel component, bool inverted = false,
                    TextureChannel channel = TextureChannel::Red)
{
    ChannelState slot(channel);
    slot.image = image;
    // A null image thus gives an empty slot, which is how constantsAndFills() reaches the fill
    // values.
    slot.hasTexture = !image.isNull();
    slot.sourceChannel = component;
    slot.inverted = inverted;
    return slot;
}

// Component `component` of `image` at 16 bits, computed literally: 16-bit components as
// they are, 8-bit ones times 257, through the toolkit's own RGBA64 conversion.
std::vector<quint16> expectedPlane(const QImage &image, int component)
{
    // The conversion gives every source format four 16-bit components: a grey value is repeated in
    // red, green and blue, a missing alpha becomes 65535, and an 8-bit 200 becomes 51400.
    const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
    std::vector<quint16> plane;
    for (int y = 0; y < wide.height(); ++y) {
        for (int x = 0; x < wide.width(); ++x) {
            const QRgba64 pixel = wide.pixelColor(x, y).rgba64();
            const quint16 values[] = {pixel.red(), pixel.green(), pixel.blue(), pixel.alpha()};
            plane.push_back(values[component]);
        }
    }
    return plane;
}

// The source as the packer reads it; null on failure, with `reason` (if given) saying why.
QImage readSource(const QString &file, QString *reason = nullptr, const FloatRange &range = {})
{
    // `reason` is set on success too, so callers decide by whether the image is null. The default
    // range leaves low and high unset, which for floating-point files means the file's own range.
    QImage image;
    const Result read = SourceImageReader::read(file, &image, range);
    if (reason)
        *reason = read.reason();
    return read ? image : QImage();
}

// Takes the plane by value, so the caller's copy stays as it was. The two ends swap and no value
// is lost: 0 becomes 65535 and 32768 becomes 32767.
std::vector<quint16> inverted(std::vector<quint16> plane)
{
    for (quint16 &value : plane)
        value = quint16(65535 - value);
    return plane;
}

// A plane of `count` equal samples, for comparing with constants and fills.
std::vector<quint16> flat(size_t count, quint16 value)
{
    return std::vector<quint16>(count, value);
}

} // namespace

void SixteenBitsTest::initTestCase()
{
    // A failed check ends initTestCase(), and Qt Test then skips the test functions instead of
    // running them without their inputs.
    QVERIFY(m_dir.isValid());
    // Later tests spell this size out as 24 * 16 when they count samples, so a change here must be
    // made there too. The 40 x 40 image below is the one input of another size, for scaling.
    const QSize size(24, 16);
    save(noise16(size, QImage::Format_Grayscale16, 1), "gray16.png");
    save(noise16(size, QImage::Format_RGBX64, 2), "rgb16.png");
    save(noise16(size, QImage::Format_RGBA64, 3), "rgba16.png");
    save(noise16(size, QImage::Format_Grayscale16, 4), "gray16.tif");
    save(noise16(size, QImage::Format_RGBX64, 5), "rgb16.tif");
    save(noise16(size, QImage::Format_RGBA64, 6), "rgba16.tiff");
    save(TestData::noise(size, QImage::Format_Grayscale8, 7), "gray8.png");
    save(TestData::noise(size, QImage::Format_RGB888, 8), "rgb8.png");
    // The 8-bit pack test looks for this name in the program's output, so it has a file of its
    // own.
    save(noise16(size, QImage::Format_Grayscale16, 9), "rock_height.png");
    save(noise16(QSize(40, 40), QImage::Format_Grayscale16, 10), "large16.png");
}

// Used from initTestCase(). A failed check returns from save() alone, but it marks the running
// function as failed, which is enough to keep the tests from starting.
void SixteenBitsTest::save(const QImage &image, const QString &name) const
{
    const Result written = ImageFileWriter::write(path(name), image);
    QVERIFY2(written, qPrintable(written.reason()));
}

void SixteenBitsTest::planeKeepsSourceValues_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("invert");
    const QSize size(7, 5); // odd widths pad rows
    const QImage sources[] = {noise16(size, QImage::Format_Grayscale16, 1), noise16(size, QImage::Format_RGBX64, 2),
                              noise16(size, QImage::Format_RGBA64, 3),
                              TestData::noise(size, QImage::Format_Grayscale8, 4),
                              TestData::noise(size, QImage::Format_RGB888, 5),
                              TestData::noise(size, QImage::Format_ARGB32, 6),
                              TestData::noise(size, QImage::Format_Indexed8, 7)};
    const char *names[] = {"gray16", "rgbx64", "rgba64", "gray8", "rgb888", "argb32", "indexed8"};
    // Seven sources, four components, and plain or inverted make 56 rows. Components that a source
    // lacks are included on purpose: green of a grey image must equal its grey, and alpha of an
    // opaque one must be 65535.
    for (int s = 0; s < 7; ++s) {
        for (int component = 0; component < 4; ++component) {
            for (bool invert : {false, true}) {
                QTest::addRow("%s:%c%s", names[s], "rgba"[component], invert ? " inverted" : "")
                    << sources[s] << component << invert;
            }
        }
    }
}

void SixteenBitsTest::planeKeepsSourceValues()
{
    QFETCH(QImage, source);
    QFETCH(int, component);
    QFETCH(bool, invert);
    // Asking for the source's own size rules out resampling, so any difference comes from choosing
    // the component, widening it or inverting it.
    const QImage plane = TextureProcessor::getPlane16(slotOf(source, TextureChannel(component), invert), source.size());
    QCOMPARE(plane.format(), QImage::Format_Grayscale16);
    const std::vector<quint16> expected = expectedPlane(source, component);
    // Inversion is expected after widening: an 8-bit 200 becomes 51400 and then 14135.
    QCOMPARE(Samples16::component(plane, 0), invert ? inverted(expected) : expected);
}

void SixteenBitsTest::constantsAndFills_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("expected");
    // 16 bits have no exact middle, so 32768 inverts to 32767 and not to itself.
    QTest::newRow("half") << TextureProcessor::flatImage16(32768) << 1 << false << 32768;
    QTest::newRow("half inverted") << TextureProcessor::flatImage16(32768) << 1 << true << 32767;
    // Times 257 copies the byte into both halves of the sample, which maps 0 to 0 and 255 to
    // exactly 65535. In between, 128 gives 32896, which differs from the 16-bit half of 32768
    // above.
    QTest::newRow("8-bit 0") << TextureProcessor::flatImage(0) << 1 << false << 0;
    QTest::newRow("8-bit 1") << TextureProcessor::flatImage(1) << 1 << false << 257;
    QTest::newRow("8-bit 128") << TextureProcessor::flatImage(128) << 2 << false << 128 * 257;
    QTest::newRow("8-bit 255") << TextureProcessor::flatImage(255) << 0 << false << 65535;
    QTest::newRow("8-bit 200 inverted") << TextureProcessor::flatImage(200) << 0 << true << 65535 - 200 * 257;
    // An empty colour slot is 0 and an empty alpha slot is 65535, that is, opaque. Inversion
    // applies to these fills as well, so an inverted empty alpha ends at 0.
    QTest::newRow("empty red") << QImage() << 0 << false << 0;
    QTest::newRow("empty blue inverted") << QImage() << 2 << true << 65535;
    QTest::newRow("empty alpha") << QImage() << 3 << false << 65535;
    QTest::newRow("empty alpha inverted") << QImage() << 3 << true << 0;
}

void SixteenBitsTest::constantsAndFills()
{
    QFETCH(QImage, source);
    QFETCH(int, channel);
    QFETCH(bool, invert);
    QFETCH(int, expected);
    const QSize size(9, 4);
    const ChannelState slot = slotOf(source, TextureChannel::Red, invert, TextureChannel(channel));
    const QImage plane = TextureProcessor::getPlane16(slot, size);
    QCOMPARE(plane.size(), size);
    // 9 x 4 pixels make the 36 samples.
    QCOMPARE(Samples16::component(plane, 0), flat(36, quint16(expected)));
}

void SixteenBitsTest::scaledPlaneIsResampledByArea_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("size");
    const QImage gray = noise16(QSize(37, 23), QImage::Format_Grayscale16, 11);
    const QImage rgba = noise16(QSize(37, 23), QImage::Format_RGBA64, 12);
    const QImage gray8 = TestData::noise(QSize(37, 23), QImage::Format_Grayscale8, 13);
    // The targets cover growing both ways (64 x 64), shrinking both ways (10 x 7, 30 x 20), and
    // growing one way while shrinking the other (80 x 11, 5 x 50). None is a whole multiple or
    // fraction of 37 x 23, so source pixels are split between neighbours.
    for (const QSize &size : {QSize(64, 64), QSize(10, 7), QSize(30, 20), QSize(80, 11), QSize(5, 50)}) {
        QTest::addRow("gray16 to %dx%d", size.width(), size.height()) << gray << size;
        QTest::addRow("rgba64 to %dx%d", size.width(), size.height()) << rgba << size;
        QTest::addRow("gray8 to %dx%d", size.width(), size.height()) << gray8 << size;
    }
}

void SixteenBitsTest::scaledPlaneIsResampledByArea()
{
    QFETCH(QImage, source);
    QFETCH(QSize, size);
    // The slot's 16-bit plane resampled by area: the toolkit's arithmetic, read raw from an
    // opaque colour image, where it resamples by area; our scaler's where it would paint.
    const QImage sourcePlane = TextureProcessor::getPlane16(slotOf(source, TextureChannel::Green), source.size());
    // The reference scales a plane that is already extracted and 16 bits wide. A match therefore
    // also shows that getPlane16() does not scale at 8 bits first, which would lose precision for
    // the grey 8-bit source.
    const QImage expected = ReferenceProcessor::scaled16(sourcePlane, size);
    const QImage plane = TextureProcessor::getPlane16(slotOf(source, TextureChannel::Green), size);
    QCOMPARE(plane.size(), size);
    QCOMPARE(Samples16::component(plane, 0), Samples16::component(expected, 0));
}

void SixteenBitsTest::writersKeepEverySample_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bitDepth");
    const QSize size(13, 9);
    // The channel count expected follows from the image format: grey gives 1, RGBX64 and RGB888
    // give 3 because their fourth component is not stored, and the RGBA formats give 4.
    for (const QString suffix : {"png", "tif"}) {
        const QByteArray name = suffix.toLatin1();
        QTest::addRow("%s gray16", name.constData()) << noise16(size, QImage::Format_Grayscale16, 1) << suffix << 1 << 16;
        QTest::addRow("%s rgb16", name.constData()) << noise16(size, QImage::Format_RGBX64, 2) << suffix << 3 << 16;
        QTest::addRow("%s rgba16", name.constData()) << noise16(size, QImage::Format_RGBA64, 3) << suffix << 4 << 16;
        QTest::addRow("%s gray8", name.constData()) << TestData::noise(size, QImage::Format_Grayscale8, 4) << suffix << 1 << 8;
        QTest::addRow("%s rgb8", name.constData()) << TestData::noise(size, QImage::Format_RGB888, 5) << suffix << 3 << 8;
        QTest::addRow("%s rgba8", name.constData()) << TestData::noise(size, QImage::Format_RGBA8888, 6) << suffix << 4 << 8;
    }
    // Large enough for several PNG strips, each filtered on its own.
    QTest::newRow("png rgba16 strips") << noise16(QSize(700, 400), QImage::Format_RGBA64, 7) << "png" << 4 << 16;
}

void SixteenBitsTest::writersKeepEverySample()
{
    QFETCH(QImage, image);
    QFETCH(QString, suffix);
    QFETCH(int, channels);
    QFETCH(int, bitDepth);
    // Rows with the same suffix overwrite one file, so the result of the write must be checked
    // before anything is read back, or an older row's file could be compared.
    const QString file = path(QStringLiteral("written.") + suffix);
    const Result written = ImageFileWriter::write(file, image);
    QVERIFY2(written, qPrintable(written.reason()));
    const Samples16 samples = Samples16::read(file);
    QCOMPARE(samples.size, image.size());
    QCOMPARE(samples.channels, channels);
    QCOMPARE(samples.bitDepth, bitDepth);
    for (int c = 0; c < channels; ++c) {
        const int component = channels == 1 ? 0 : c;
        // At 16 bits the samples are compared raw. At 8 bits expectedPlane() has already widened
        // them, so the samples read from the file are widened in the same way below: 200 read back
        // becomes 51400 on both sides.
        const std::vector<quint16> expected = bitDepth == 16 ? Samples16::component(image, component)
                                                             : expectedPlane(image, component);
        std::vector<quint16> written = samples.channel(c);
        if (bitDepth == 8) {
            for (quint16 &value : written)
                value = quint16(value * 257);
        }
        QCOMPARE(written, expected);
    }
}

void SixteenBitsTest::readerKeepsSixteenBits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("components");
    for (const char *name : {"gray16.png", "gray16.tif"})
        QTest::newRow(name) << QString::fromLatin1(name) << 1;
    for (const char *name : {"rgb16.png", "rgb16.tif"})
        QTest::newRow(name) << QString::fromLatin1(name) << 3;
    for (const char *name : {"rgba16.png", "rgba16.tiff"})
        QTest::newRow(name) << QString::fromLatin1(name) << 4;
}

void SixteenBitsTest::readerKeepsSixteenBits()
{
    QFETCH(QString, file);
    QFETCH(int, components);
    QString reason;
    const QImage image = readSource(path(file), &reason);
    QVERIFY2(!image.isNull(), qPrintable(reason));
    // Checked apart from the values, because the 8-bit pack depends on it to tell the user about
    // rounding.
    QVERIFY(TextureProcessor::hasSixteenBits(image));
    const Samples16 samples = Samples16::read(path(file));
    for (int c = 0; c < 4; ++c) {
        const QImage plane = TextureProcessor::getPlane16(slotOf(image, TextureChannel(c)), image.size());
        // Three cases: a channel the file has is compared with itself, using channel 0 for grey; a
        // missing alpha must be opaque; a missing green or blue, possible here with grey files,
        // must repeat the grey. The number of pixels is the sample count divided by the channels,
        // so for RGB 1152 / 3 = 384.
        const std::vector<quint16> expected = c < components ? samples.channel(components == 1 ? 0 : c)
                                              : c == 3       ? flat(samples.values.size() / size_t(components), 65535)
                                                             : samples.channel(0);
        QCOMPARE(Samples16::component(plane, 0), expected);
    }
}

void SixteenBitsTest::exrMapsOntoSixteenBits_data()
{
    QTest::addColumn<bool>("half");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QList<int>>("expected");
    // Values -2, 0, 1, 2, 6 (all exact in half): their own range is -2 to 6.
    const QList<int> own = {0, 16384, 24576, 32768, 65535};
    for (bool half : {true, false}) {
        const char *type = half ? "half" : "float";
        QTest::addRow("%s own range", type) << half << 0.0 << 0.0
                                            << "-2 to 6 mapped onto 0 to 65535 (its own range)" << own;
        // With the range 0 to 2 the value 1 lies halfway and gives 32768. -2 and 6 fall outside
        // and are clamped to 0 and 65535; these are the two values the mapping text counts.
        QTest::addRow("%s given range", type)
            << half << 0.0 << 2.0 << "0 to 2 mapped onto 0 to 65535 (the range given); 2 values outside clamped"
            << QList<int>{0, 0, 32768, 65535, 65535};
    }
}

void SixteenBitsTest::exrMapsOntoSixteenBits()
{
    QFETCH(bool, half);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, mapping);
    QFETCH(QList<int>, expected);
    const QString file = path("height.exr");
    QVERIFY(Samples16::writeExr(file, QSize(5, 1), {"Y"}, {-2.0f, 0.0f, 1.0f, 2.0f, 6.0f}, half));
    QString reason;
    // Low and high both 0 mean that no range was given, so the file's own smallest and largest
    // values are used.
    const QImage image = readSource(file, &reason, FloatRange{low, high});
    QVERIFY2(!image.isNull(), qPrintable(reason));
    QCOMPARE(image.format(), QImage::Format_Grayscale16);
    // The reader leaves a description of the mapping in the image's text, worded as the command
    // line prints it after the file name.
    QCOMPARE(image.text(ExrReader::kMappingKey), mapping);
    std::vector<quint16> values;
    for (int value : expected)
        values.push_back(quint16(value));
    QCOMPARE(Samples16::component(image, 0), values);
}

void SixteenBitsTest::exrRefusesNonFiniteValues_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("reason");
    // The position is x, y of the pixel, counted from 0: the second pixel of the only row.
    QTest::newRow("NaN") << std::nanf("") << "holds NaN at 1, 0";
    QTest::newRow("infinity") << HUGE_VALF << "holds an infinity at 1, 0";
    QTest::newRow("-infinity") << -HUGE_VALF << "holds an infinity at 1, 0";
}

void SixteenBitsTest::exrRefusesNonFiniteValues()
{
    QFETCH(float, value);
    QFETCH(QString, reason);
    const QString file = path("bad.exr");
    // The values run pixel by pixel, so the first pixel is 0, 0, 0 and the second is 0.5, `value`,
    // 0. The bad value sits in green, while red and blue are finite.
    QVERIFY(Samples16::writeExr(file, QSize(2, 1), {"R", "G", "B"}, {0, 0, 0, 0.5f, value, 0}, false));
    QString why;
    QVERIFY(readSource(file, &why).isNull());
    // The start alone is compared, which leaves the reader free to add to the sentence.
    QVERIFY2(why.startsWith(reason), qPrintable(why));
    // Through the command line the message names the file.
    const CliRun result = run({"pack", "-r", "bad.exr", "-g", "=0", "-b", "=0", "-o", "bad-out.png"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("'bad.exr'") && result.err.contains(reason), qPrintable(result.err));
    // A refused source must not leave an output behind. No other test writes bad-out.png, so
    // finding it would point to this run.
    QVERIFY(!QFile::exists(path("bad-out.png")));
}

void SixteenBitsTest::exrRefusesDamagedFiles_data()
{
    QTest::addColumn<int>("keep"); // bytes kept of the file; -1 for garbage
    QTest::newRow("header only") << 40;
    // Negative numbers are codes, not lengths: -2 keeps the first half of the file and -3 drops
    // its last byte. The one real length is the 40 of the row above.
    QTest::newRow("half") << -2;
    QTest::newRow("last byte cut") << -3;
    QTest::newRow("not OpenEXR") << -1;
}

void SixteenBitsTest::exrRefusesDamagedFiles()
{
    QFETCH(int, keep);
    QVERIFY(Samples16::writeExr(path("whole.exr"), QSize(64, 64), {"R", "G", "B"}, std::vector<float>(64 * 64 * 3, 0.25f),
                                false));
    const QByteArray whole = TestData::readFile(path("whole.exr"));
    // The cut is made from a freshly written valid file, so the damage is the only reason for the
    // reader to refuse it.
    const QByteArray damaged = keep == -1 ? QByteArray("not an OpenEXR image at all")
                               : keep == -2 ? whole.left(whole.size() / 2)
                               : keep == -3 ? whole.chopped(1)
                                            : whole.left(keep);
    QVERIFY(TestData::writeFile(path("damaged.exr"), damaged));
    QString reason;
    QVERIFY(readSource(path("damaged.exr"), &reason).isNull());
    QVERIFY(!reason.isEmpty());
    const CliRun result = run({"pack", "--depth", "16", "-r", "damaged.exr", "-o", "damaged.png"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith("vantrel-cli: 'damaged.exr': not an image Vantrel can read: "), qPrintable(result.err));
}

void SixteenBitsTest::cliPacksAtSixteenBits_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("invert");
    // Five source lists for each of three output names make 15 rows; .tif and .tiff are both tried
    // because the suffix selects the format.
    for (const char *output : {"out.png", "out.tif", "out.tiff"}) {
        const QString out = QString::fromLatin1(output);
        QTest::addRow("gray png to %s", output) << QStringList{"gray16.png", "gray16.png", "gray16.png"} << out << "";
        // Sources are listed in the order r, g, b, a. A letter after the colon names the component
        // to read, and without one the first is used. Taking b, g, r in that order would expose a
        // pack that ignored the letters.
        QTest::addRow("rgb png components to %s", output)
            << QStringList{"rgb16.png:b", "rgb16.png:g", "rgb16.png:r", "rgba16.png:a"} << out << "";
        QTest::addRow("tiff sources to %s", output)
            << QStringList{"gray16.tif", "rgb16.tif:g", "rgba16.tiff:b", "rgba16.tiff:a"} << out << "";
        QTest::addRow("mixed 8 and 16 to %s", output)
            << QStringList{"gray8.png", "rgb16.png:g", "rgb8.png:b", "gray16.tif"} << out << "";
        // "rba" leaves green alone, so the row also shows that inversion does not spread to the
        // other channels.
        QTest::addRow("inverted to %s", output)
            << QStringList{"gray16.png", "rgb8.png:g", "rgb16.tif:b", "rgba16.png:a"} << out << "rba";
    }
}

void SixteenBitsTest::cliPacksAtSixteenBits()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, output);
    QFETCH(QString, invert);
    // A fourth source means an alpha channel, which has to be asked for with --alpha besides -a.
    const bool alpha = sources.size() == 4;
    QStringList arguments{"pack", "--depth", "16", "-o", output};
    for (int c = 0; c < sources.size(); ++c)
        arguments += QStringList{QStringLiteral("-") + QChar("rgba"[c]), sources[c]};
    if (alpha)
        arguments.append("--alpha");
    if (!invert.isEmpty())
        arguments += QStringList{"--invert", invert};
    // Rows share output names, so the file of an earlier row must go first; otherwise a pack that
    // wrote nothing could pass on old data.
    QFile::remove(path(output));
    const CliRun result = run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const Samples16 samples = Samples16::read(path(output));
    QCOMPARE(samples.bitDepth, 16);
    QCOMPARE(samples.channels, alpha ? 4 : 3);
    for (int c = 0; c < sources.size(); ++c) {
        const QString file = sources[c].section(':', 0, 0);
        // The letter after the colon becomes an index into "rgba": "rgb16.png:b" gives 2. All the
        // sources are 24 x 16, so nothing is scaled and samples must match exactly.
        const int component = sources[c].contains(':') ? QString("rgba").indexOf(sources[c].back()) : 0;
        const std::vector<quint16> expected = expectedPlane(readSource(path(file)), component);
        QCOMPARE(samples.channel(c), invert.contains(QChar("rgba"[c])) ? inverted(expected) : expected);
    }
}

void SixteenBitsTest::cliConstantsAtSixteenBits_data()
{
    QTest::addColumn<QString>("constant");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("expected");
    // A constant with a decimal point is a fraction of full scale: 0.5 * 65535 = 32767.5, rounded
    // to 32768, and 0.25 gives 16384. A whole number such as 128 or 37 is an 8-bit value and is
    // widened by 257, so =128 gives 32896 and not 32768.
    QTest::newRow("=0.5") << "=0.5" << false << 32768;
    QTest::newRow("=0.5 inverted") << "=0.5" << true << 32767;
    QTest::newRow("=1.0") << "=1.0" << false << 65535;
    QTest::newRow("=0.25") << "=0.25" << false << 16384;
    QTest::newRow("=0") << "=0" << false << 0;
    QTest::newRow("=128") << "=128" << false << 128 * 257;
    QTest::newRow("=255") << "=255" << false << 65535;
    QTest::newRow("=37 inverted") << "=37" << true << 65535 - 37 * 257;
}

void SixteenBitsTest::cliConstantsAtSixteenBits()
{
    QFETCH(QString, constant);
    QFETCH(bool, invert);
    QFETCH(int, expected);
    QStringList arguments{"pack", "--depth", "16", "-r", "gray16.png", "-g", constant, "-o", "constant.png"};
    if (invert)
        arguments += QStringList{"--invert", "g"};
    const CliRun result = run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const Samples16 samples = Samples16::read(path("constant.png"));
    // The constant takes its size from gray16.png in the red slot, hence 24 * 16 samples.
    QCOMPARE(samples.channel(1), flat(24 * 16, quint16(expected)));
    // The empty blue slot is 0.
    QCOMPARE(samples.channel(2), flat(24 * 16, 0));
}

void SixteenBitsTest::cliScalesAtSixteenBits()
{
    // 33 x 17 shrinks the 40 x 40 source and enlarges the two 24 x 16 ones, so one pack covers
    // both directions, with an 8-bit source among them.
    const CliRun result = run({"pack", "--depth", "16", "--size", "33x17", "-r", "large16.png", "-g", "gray8.png",
                               "-b", "rgb16.png:b", "-o", "scaled.tif"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const Samples16 samples = Samples16::read(path("scaled.tif"));
    QCOMPARE(samples.size, QSize(33, 17));
    const QString files[] = {"large16.png", "gray8.png", "rgb16.png"};
    for (int c = 0; c < 3; ++c) {
        const QImage source = readSource(path(files[c]));
        // The loop index serves as slot and component at once. That works because the first two
        // files are grey, where any colour component is the same, and the third is read with ":b",
        // which is component 2.
        const QImage plane = TextureProcessor::getPlane16(slotOf(source, TextureChannel(c)), source.size());
        const QImage expected = ReferenceProcessor::scaled16(plane, QSize(33, 17));
        QCOMPARE(samples.channel(c), Samples16::component(expected, 0));
    }
}

void SixteenBitsTest::cliExrSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QList<int>>("expected");
    // Red is read when no component is named. Over -1 to 3, the value 0 gives 1 / 4 * 65535 =
    // 16383.75, so 16384, and 1 gives 32768.
    QTest::newRow("own range") << "ramp.exr" << "ramp.exr: -1 to 3 mapped onto 0 to 65535 (its own range)"
                               << QList<int>{0, 16384, 32768, 65535};
    // The count of clamped values covers the whole file, not just the component used: red's -1 and
    // 3 and green's -1 make three.
    QTest::newRow("given range")
        << "ramp.exr@0..2" << "ramp.exr: 0 to 2 mapped onto 0 to 65535 (the range given); 3 values outside clamped"
        << QList<int>{0, 0, 32768, 65535};
    // Green is packed here, yet the one value outside -1 to 1 is red's 3. Green's 0 lies halfway
    // and gives 32768 in the second and fourth pixels.
    QTest::newRow("component and range") << "ramp.exr:g@-1..1"
                                         << "ramp.exr: -1 to 1 mapped onto 0 to 65535 (the range given); 1 value outside clamped"
                                         << QList<int>{0, 32768, 65535, 32768};
}

void SixteenBitsTest::cliExrSources()
{
    QFETCH(QString, source);
    QFETCH(QString, note);
    QFETCH(QList<int>, expected);
    // R holds -1, 0, 1, 3; G -1, 0, 1, 0; B 0.
    QVERIFY(Samples16::writeExr(path("ramp.exr"), QSize(4, 1), {"R", "G", "B"},
                                {-1, -1, 0, 0, 0, 0, 1, 1, 0, 3, 0, 0}, true));
    const CliRun result = run({"pack", "--verbose", "--depth", "16", "-r", source, "-o", "ramp.png"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The note goes to standard output and is printed with --verbose. The line break in the
    // comparison makes sure that nothing follows it on the line.
    QVERIFY2(result.out.contains(note + "\n"), qPrintable(result.out));
    std::vector<quint16> values;
    for (int value : expected)
        values.push_back(quint16(value));
    QCOMPARE(Samples16::read(path("ramp.png")).channel(0), values);
}

void SixteenBitsTest::cliRefusesSixteenBitsInEightBitFormats_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("tga") << QStringList{"pack", "--depth", "16", "-r", "gray16.png", "-o", "out16.tga"}
                         << "'out16.tga': TGA holds 8 bits per channel; 16 bits need PNG, TIFF, DDS or KTX2 (.png, .tif, .tiff, .dds, .ktx2)";
    QTest::newRow("bmp") << QStringList{"pack", "--depth", "16", "-r", "gray16.png", "-o", "out16.bmp"}
                         << "'out16.bmp': BMP holds 8 bits per channel; 16 bits need PNG, TIFF, DDS or KTX2 (.png, .tif, .tiff, .dds, .ktx2)";
    // The depth check must also hold when a preset chooses the channels. The shorter text is
    // enough here, as the rows above compare the full sentence.
    QTest::newRow("preset tga") << QStringList{"pack", "--preset", "gltf-orm", "--depth", "16", "--roughness",
                                               "gray16.png", "-o", "out16.tga"}
                                << "'out16.tga': TGA holds 8 bits per channel";
    QTest::newRow("depth 12") << QStringList{"pack", "--depth", "12", "-r", "gray16.png", "-o", "out16.png"}
                              << "--depth: '12' is not 8 or 16";
    // gray16.png holds integers, so a range has nothing to map and the argument is refused rather
    // than ignored.
    QTest::newRow("range on png") << QStringList{"pack", "-r", "gray16.png@0..1", "-o", "out16.png"}
                                  << "a range (@LOW..HIGH) applies to floating-point sources only";
}

void SixteenBitsTest::cliRefusesSixteenBitsInEightBitFormats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Looks for the outputs of all the rows at once. That is valid as long as no other test writes
    // a file named out16.
    QVERIFY(!QFile::exists(path("out16.tga")) && !QFile::exists(path("out16.bmp")) && !QFile::exists(path("out16.png")));
}

void SixteenBitsTest::cliEightBitPackRoundsAndSaysSo()
{
    const CliRun result = run({"pack", "--verbose", "-r", "rock_height.png", "-g", "rock_height.png", "-b",
                               "gray8.png", "-o", "rounded.png"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The file fills two slots but must be reported once.
    QCOMPARE(result.out.count("rock_height.png has 16 bits per channel; packed at 8\n"), 1);
    const Samples16 samples = Samples16::read(path("rounded.png"));
    QCOMPARE(samples.bitDepth, 8);
    // Rounds to the nearest 8-bit value: adding 128, half of 257 rounded down, before the
    // whole-number division sends 128 to 0, 129 to 1 and 65535 to 255. The samples were read
    // before the batch below writes rounded.png again.
    std::vector<quint16> rounded;
    for (quint16 value : Samples16::read(path("rock_height.png")).channel(0))
        rounded.push_back(quint16((value + 128) / 257));
    QCOMPARE(samples.channel(0), rounded);
    QCOMPARE(samples.channel(1), rounded);
    // A batch's report says it too.
    QVERIFY(TestData::writeFile(path("rounding.csv"), "out,r,g,b,a,alpha,invert,size\nrounded.png,rock_height.png,,,,,,\n"));
    QCOMPARE(run({"batch", "rounding.csv", "--report", "rounding.json"}).exitCode, 0);
    QVERIFY(TestData::readFile(path("rounding.json")).contains("\"rock_height.png has 16 bits per channel; packed at 8\""));
    // Nothing is said of 8-bit sources, or without --verbose.
    QVERIFY(!result.out.contains("gray8.png has"));
    QVERIFY(run({"pack", "-r", "rock_height.png", "-o", "rounded.png"}).out.isEmpty());
}

void SixteenBitsTest::cliSplitsAtSixteenBits_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    // Without a suffix the prefix gives PNG files such as planes/rgba_r.png. With one, the suffix
    // picks the format and moves behind the channel letter: planes/rgba.tif gives
    // planes/rgba_r.tif.
    QTest::newRow("png") << "planes/rgba" << ".png";
    QTest::newRow("tif") << "planes/rgba.tif" << ".tif";
}

void SixteenBitsTest::cliSplitsAtSixteenBits()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QVERIFY(QDir(m_dir.path()).mkpath("planes"));
    const CliRun result = run({"split", "rgba16.png", "--alpha", "--depth", "16", "-o", prefix});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const Samples16 packed = Samples16::read(path("rgba16.png"));
    for (int c = 0; c < 4; ++c) {
        const Samples16 plane = Samples16::read(path(QStringLiteral("planes/rgba_%1%2").arg(QChar("rgba"[c])).arg(suffix)));
        QCOMPARE(plane.bitDepth, 16);
        QCOMPARE(plane.channels, 1);
        // Each plane has a single channel, so its whole sample list can be compared with one
        // channel of the source.
        QCOMPARE(plane.values, packed.channel(c));
    }
}

void SixteenBitsTest::cliBatchDepthColumn()
{
    // The three rows cover a depth of 16, an empty depth cell that falls back to 8, and a depth
    // the TGA format cannot hold.
    QVERIFY(TestData::writeFile(path("sets.csv"), "out,r,g,b,a,alpha,invert,size,depth\n"
                                                  "batch16.png,gray16.png,=0.5,,,,,,16\n"
                                                  "batch8.png,gray16.png,=0.5,,,,,,\n"
                                                  "batch16.tga,gray16.png,,,,,,,16\n"));
    const CliRun result = run({"batch", "sets.csv"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("line 4 (") && result.err.contains("TGA holds 8 bits per channel"), qPrintable(result.err));
    QCOMPARE(Samples16::read(path("batch16.png")).bitDepth, 16);
    // The same =0.5 is scaled to each row's own depth: 32768 at 16 bits, and 127.5 rounded to 128
    // at 8 bits.
    QCOMPARE(Samples16::read(path("batch16.png")).channel(1), flat(24 * 16, 32768));
    QCOMPARE(Samples16::read(path("batch8.png")).bitDepth, 8);
    QCOMPARE(Samples16::read(path("batch8.png")).channel(1), flat(24 * 16, 128));
    // --depth sets the depth of rows that leave the cell empty.
    QVERIFY(run({"batch", "sets.csv", "--depth", "16"}).exitCode == 1);
    QCOMPARE(Samples16::read(path("batch8.png")).bitDepth, 16);
}

void SixteenBitsTest::cliBudgetCountsTwoBytesAtSixteenBits()
{
    // Five planes and a texture of four channels: 9 bytes a pixel at 8 bits, 18 at 16. At 16
    // bits the pack is cheaper in bands (two of 455 rows, 16 MB), yet still over the budget.
    const QStringList pack = {"pack", "-r", "=0", "--size", "1024", "--max-memory", "12", "-o", "budget.png"};
    // 1024 x 1024 pixels at 9 bytes are 9 MB, within the 12 MB budget. The same pack at 16 bits
    // exceeds it even in bands, and the message must name that cheaper figure of 16 MB rather than
    // 18.
    QCOMPARE(run(pack).exitCode, 0);
    const CliRun deep = run(pack + QStringList{"--depth", "16"});
    QCOMPARE(deep.exitCode, 1);
    QVERIFY2(deep.err.contains("not enough memory for a 1024 x 1024 texture: it needs 16 MB, more than the memory "
                               "budget of 12 MB"),
             qPrintable(deep.err));
}

// A source scaled into a 16-bit texture may need its plane at its own size, from 8 bits and
// widened: three bytes a source pixel more. The file only claims its size, so a refusal that
// names the memory came before any decoding. It claims to be interlaced, so that the pack
// holds whole planes instead of going band by band.
void SixteenBitsTest::cliBudgetCountsSixteenBitScalingBeforeDecoding()
{
    // A PNG starts with 8 signature bytes, then the IHDR chunk: 4 bytes of length, 4 of type, 13
    // of data and 4 of checksum. The data therefore starts at 16, and the whole chunk is the 25
    // bytes from 8. It is rebuilt rather than patched so that its checksum matches the changed
    // byte.
    QByteArray claims = TestData::pngClaiming(QSize(4096, 4096));
    QByteArray header = claims.mid(16, 13);
    header[12] = 1; // Adam7
    claims.replace(8, 25, TestData::pngChunk("IHDR", header));
    QVERIFY(TestData::writeFile(path("claims.png"), claims));
    const QStringList pack = {"pack", "-r", "claims.png", "-g", "claims.png", "--size", "1024",
                              "--max-memory", "100", "-o", "scaled.png"};
    // By the sums given below, 8 bits would need 9 MB of planes and texture and 64 MB of decoded
    // source, 73 MB in all and within the budget. The exit code is left open because the file has
    // no full picture to decode; what counts is that memory is not the complaint.
    const CliRun shallow = run(pack);
    QVERIFY2(!shallow.err.contains("not enough memory"), qPrintable(shallow.err));
    const CliRun deep = run(pack + QStringList{"--depth", "16"});
    QCOMPARE(deep.exitCode, 1);
    // 18 MB of planes and texture, 64 MB of decoded source, 48 MB of its planes at 4096 x 4096.
    QVERIFY2(deep.err.contains("not enough memory for a 1024 x 1024 texture: it needs 130 MB, more than the memory "
                               "budget of 100 MB"),
             qPrintable(deep.err));
    QVERIFY(!QFile::exists(path("scaled.png")));
}

void SixteenBitsTest::cliPresetsNameTheirImportSetting()
{
    const CliRun listed = run({"presets"});
    QCOMPARE(listed.exitCode, 0);
    // Counts one import line for each built-in preset listed, so adding or removing a preset means
    // changing this number.
    QCOMPARE(listed.out.count("  import  "), 4);
    QVERIFY2(listed.out.contains("sRGB"), qPrintable(listed.out));
    // A preset of one's own may set 16 bits; --dry-run says so with its import setting.
    QVERIFY(TestData::writeFile(path("deep.json"),
                                R"({"name": "deep", "depth": 16, "import": "Texture Type: Default, sRGB off",
                                    "channels": {"r": {"role": "height"}, "g": {"default": 0}, "b": {"default": 0}}})"));
    QVERIFY(QDir(m_dir.path()).mkpath("maps"));
    // The name carries what the preset needs: "height" matches the role of its red channel, and
    // "cliff" becomes the start of the output name, cliff_deep.png, in the same folder.
    QVERIFY(QFile::copy(path("gray16.png"), path("maps/cliff_height.png")));
    const CliRun plan = run({"batch-dir", "maps", "--preset-file", "deep.json", "--dry-run"});
    QVERIFY2(plan.exitCode == 0, qPrintable(plan.err));
    QVERIFY2(plan.out.startsWith("deep: 16 bits per channel; import: Texture Type: Default, sRGB off\n"), qPrintable(plan.out));
    const CliRun packed = run({"batch-dir", "maps", "--preset-file", "deep.json"});
    QVERIFY2(packed.exitCode == 0, qPrintable(packed.err));
    const Samples16 samples = Samples16::read(path("maps/cliff_deep.png"));
    QCOMPARE(samples.bitDepth, 16);
    QCOMPARE(samples.channel(0), Samples16::read(path("gray16.png")).channel(0));
    // The depth is part of what an output was written from: --skip-unchanged packs again.
    const QStringList shallow{"batch-dir", "maps", "--preset-file", "deep.json", "--depth", "8", "--skip-unchanged"};
    const CliRun again = run(shallow);
    QVERIFY2(again.exitCode == 0 && again.err.contains("1 packed"), qPrintable(again.err));
    QCOMPARE(Samples16::read(path("maps/cliff_deep.png")).bitDepth, 8);
    const CliRun unchanged = run(shallow);
    QVERIFY2(unchanged.err.contains("0 packed"), qPrintable(unchanged.err));
}

// The guiless main creates a QCoreApplication, which is enough for QImage and for starting
// processes, so the test needs no display.
QTEST_GUILESS_MAIN(SixteenBitsTest)
#include "tst_sixteenbits.moc"
