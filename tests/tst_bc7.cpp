#include "CliProcess.h"
#include "GpuTextureParser.h"
#include "TestData.h"
#include "gputex/Bc7Encoder.h"
#include "gputex/Bc7ModeTrials.h"
#include "gputex/BcDecoder.h"
#include "imageio/ImageFormatPlugins.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <utility>

Q_DECLARE_METATYPE(GpuTextureOptions::Quality)
Q_DECLARE_METATYPE(BcBlocks::Pixels)

// BC7 in all its modes: blocks written out field by field, whose texels are worked out by
// hand from the format's description, decoded by the program and by the tests' own decoder;
// a texture of such blocks as a source of the command line.
class Bc7Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decodesEveryMode_data();
    void decodesEveryMode();
    void partitionedTextureIsASource();
    void encoderOutputDecodesAlike_data();
    void encoderOutputDecodesAlike();
    void qualityBeyondModeSix_data();
    void qualityBeyondModeSix();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    CliRun run(const QStringList &arguments) const { return CliProcess::run(arguments, m_dir.path(), {}, 120000); }

    QTemporaryDir m_dir;
};

namespace {

using Fields = QList<std::pair<int, int>>; // value, bit count, lowest bits first

QByteArray blockOf(const Fields &fields)
{
    QByteArray block(16, '\0');
    int position = 0;
    for (const auto &[value, count] : fields) {
        for (int bit = 0; bit < count; ++bit, ++position) {
            if (value >> bit & 1)
                block[position / 8] = char(block[position / 8] | (1 << (position % 8)));
        }
    }
    return position == 128 ? block : QByteArray();
}

Fields repeated(int value, int count, int times)
{
    return Fields(times, {value, count});
}

// Mode 0: three subsets (partition 0: pixels 2, 3, 6, 7 and 11 in the second; 9, 10, 12 to 15
// in the third; anchors 0, 3 and 15), 4-bit endpoints with a low bit each, 3-bit indices.
// The first subset is flat (R 15 and low bit 1: 11111 -> 255; G and B 0 with low bit 1:
// 00001 -> 8), the third flat green (11110 -> 247); the second runs blue from 0 to 247.
QByteArray modeZero()
{
    Fields fields = {{1, 1}, {0, 4}};
    for (const int value : {15, 15, 0, 0, 0, 0, /*G*/ 0, 0, 0, 0, 15, 15, /*B*/ 0, 0, 0, 15, 0, 0})
        fields.append({value, 4});
    fields += repeated(1, 1, 2) + repeated(0, 1, 4);
    // Pixels 0 to 15; 0, 3 and 15 are anchors of 2 bits.
    fields += Fields{{0, 2}, {0, 3}, {7, 3}, {3, 2}, {0, 3}, {0, 3}, {1, 3}, {4, 3}, {0, 3}, {0, 3}, {0, 3}, {6, 3}};
    fields += repeated(0, 3, 3) + Fields{{0, 2}};
    return blockOf(fields);
}

// Mode 1: two subsets (partition 17: pixels 1, 2, 3 and 7 in the second, its anchor pixel
// 2), 6-bit endpoints with a low bit per subset, 3-bit indices. The first subset is flat
// (R 63 and low bit 1 -> 255; G and B 0 with it -> 2), the second runs green from 0 to
// 1111110 -> 253: index 5 (weight 46) gives 182, pixel 2's index 3 (weight 27) 107.
QByteArray modeOne()
{
    Fields fields = {{2, 2}, {17, 6}};
    for (const int value : {63, 63, 0, 0, /*G*/ 0, 0, 0, 63, /*B*/ 0, 0, 0, 0})
        fields.append({value, 6});
    fields += Fields{{1, 1}, {0, 1}, {3, 2}, {5, 3}, {3, 2}};
    fields += repeated(5, 3, 13);
    return blockOf(fields);
}

// Mode 2: three subsets (partition 0), 5-bit endpoints, 2-bit indices: red, a blue run in
// the second subset (pixel 2 index 2 -> 171, the anchor pixel 3 index 1 -> 84, others
// 255), green.
QByteArray modeTwo()
{
    Fields fields = {{4, 3}, {0, 6}};
    for (const int value : {31, 31, 0, 0, 0, 0, /*G*/ 0, 0, 0, 0, 31, 31, /*B*/ 0, 0, 0, 31, 0, 0})
        fields.append({value, 5});
    fields += Fields{{0, 1}, {0, 2}, {2, 2}, {1, 1}};
    fields += repeated(3, 2, 11) + Fields{{0, 1}};
    return blockOf(fields);
}

// Mode 3: two subsets (partition 0: the right half second, anchor pixel 15), 7-bit
// endpoints with a low bit each, 2-bit indices: a grey run from 0 to 255 in the first
// (pixel 0 index 1 -> 84, pixel 1 index 2 -> 171, others 255), the second flat
// (R 255, G and B 0000000 1 -> 1).
QByteArray modeThree()
{
    Fields fields = {{8, 4}, {0, 6}};
    for (const int value : {0, 127, 127, 127, /*G*/ 0, 127, 0, 0, /*B*/ 0, 127, 0, 0})
        fields.append({value, 7});
    fields += Fields{{0, 1}, {1, 1}, {1, 1}, {1, 1}};
    fields += Fields{{1, 1}, {2, 2}} + repeated(3, 2, 13) + Fields{{0, 1}};
    return blockOf(fields);
}

// Mode 4 with alpha swapped into red and the 3-bit indices on colour: red runs 0 to 255
// (index 3 of 3 bits, weight 27 -> 108; index 6, weight 55 -> 219), blue is 255, alpha
// runs 255 to 0 (2-bit index 1, weight 21 -> 171; index 2 -> 84); then red and alpha swap.
QByteArray modeFour()
{
    Fields fields = {{16, 5}, {1, 2}, {1, 1}, {0, 5}, {31, 5}, {0, 5}, {0, 5}, {31, 5}, {31, 5}, {63, 6}, {0, 6}};
    fields += Fields{{1, 1}} + repeated(2, 2, 15);
    fields += Fields{{3, 2}} + repeated(6, 3, 15);
    return blockOf(fields);
}

// Mode 5 with alpha swapped into blue: red runs 255 to 0 (index 1 -> 171, index 3 -> 0),
// alpha 0 to 255 (index 0 -> 0, index 2 -> 171); then blue and alpha swap.
QByteArray modeFive()
{
    Fields fields = {{32, 6}, {3, 2}, {127, 7}, {0, 7}, {0, 7}, {0, 7}, {0, 7}, {0, 7}, {0, 8}, {255, 8}};
    fields += Fields{{1, 1}} + repeated(3, 2, 15);
    fields += Fields{{0, 1}} + repeated(2, 2, 15);
    return blockOf(fields);
}

// Mode 6: red runs 0 to 255 (low bits 0 and 1), green and blue are 0 or 1 and alpha 254
// or 255 as the weight is under 32 or not; pixel i has index 15 - i, pixel 0 index 7.
QByteArray modeSix()
{
    Fields fields = {{64, 7}, {0, 7}, {127, 7}, {0, 7}, {0, 7}, {0, 7}, {0, 7}, {127, 7}, {127, 7}, {0, 1}, {1, 1}, {7, 3}};
    for (int pixel = 1; pixel < 16; ++pixel)
        fields.append({15 - pixel, 4});
    return blockOf(fields);
}

// Mode 7: two subsets (partition 18: pixels 8, 12, 13 and 14 second, anchor pixel 8),
// 5-bit RGBA endpoints with a low bit each, 2-bit indices: the first subset white (11111 1
// -> 255), the second from alpha 111110 -> 251 to red 251 (index 1 -> red 82 and alpha
// 169, index 2 -> red 169 and alpha 82).
QByteArray modeSeven()
{
    Fields fields = {{128, 8}, {18, 6}};
    for (const int value : {31, 31, 0, 31, /*G*/ 31, 31, 0, 0, /*B*/ 31, 31, 0, 0, /*A*/ 31, 31, 31, 0})
        fields.append({value, 5});
    fields += Fields{{1, 1}, {1, 1}, {0, 1}, {0, 1}};
    fields += Fields{{0, 1}} + repeated(3, 2, 7) + Fields{{1, 1}} + repeated(3, 2, 3) + repeated(2, 2, 3) + Fields{{3, 2}};
    return blockOf(fields);
}

using Texels = QList<int>; // pixel, R, G, B, A; again and again

QImage decodedByTheParser(const QByteArray &blocks, int width, int height)
{
    ParsedTexture texture;
    texture.container = QStringLiteral("dds");
    texture.encoding = QStringLiteral("bc7");
    texture.width = width;
    texture.height = height;
    texture.levels = {blocks};
    return GpuTextureParser::decode(texture, 0);
}

// A DDS with the DX10 header holding one level of BC7 blocks.
QByteArray bc7Dds(const QByteArray &blocks, int width, int height)
{
    QByteArray header(148, '\0');
    header.replace(0, 4, "DDS ");
    const auto put = [&header](int at, quint32 value) { qToLittleEndian(value, header.data() + at); };
    put(4, 124);
    put(8, 0x81007);
    put(12, quint32(height));
    put(16, quint32(width));
    put(20, quint32(blocks.size()));
    put(76, 32);
    put(80, 4);
    header.replace(84, 4, "DX10");
    put(108, 0x1000);
    put(128, 98);
    put(132, 3);
    put(140, 1);
    return header + blocks;
}

using Quality = GpuTextureOptions::Quality;

BcBlocks::Pixels pixelsOf(const std::function<QColor(int x, int y)> &colour)
{
    BcBlocks::Pixels pixels;
    for (int i = 0; i < 16; ++i) {
        const QColor c = colour(i % 4, i / 4);
        pixels[size_t(i * 4)] = uchar(c.red());
        pixels[size_t(i * 4 + 1)] = uchar(c.green());
        pixels[size_t(i * 4 + 2)] = uchar(c.blue());
        pixels[size_t(i * 4 + 3)] = uchar(c.alpha());
    }
    return pixels;
}

// One colour, no channel of it on a 7-bit step.
BcBlocks::Pixels flatBlock()
{
    return pixelsOf([](int, int) { return QColor(1, 130, 77, 200); });
}

// Two opaque ramps side by side, red-blue and green: no single line holds both.
BcBlocks::Pixels edgeBlock()
{
    return pixelsOf([](int x, int y) { return x < 2 ? QColor(20 * y + 10 * x, 0, 200) : QColor(0, 100 + 40 * y, 30 * x); });
}

// Colour runs across, alpha down: uncorrelated, as a packed mask's channels are.
BcBlocks::Pixels alphaBlock()
{
    return pixelsOf([](int x, int y) { return QColor(40 + 50 * x, 200 - 45 * x, 90 + 30 * x, 250 - 80 * y); });
}

double psnrOf(const BcBlocks::Pixels &pixels, const Bc7Block::Texels &texels)
{
    double error = 0;
    for (int i = 0; i < 64; ++i)
        error += std::pow(double(texels[size_t(i / 4)][size_t(i % 4)]) - pixels[size_t(i)], 2);
    return error == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * 64 / error);
}

Bc7Block::Texels decodedBlock(const uchar *data)
{
    Bc7Block block;
    return Bc7Block::read(data, &block) ? block.decode() : Bc7Block::Texels{};
}

} // namespace

void Bc7Test::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ImageFormatPlugins::ensureRegistered();
}

void Bc7Test::decodesEveryMode_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<Texels>("expected");
    QTest::newRow("mode 0, three subsets, anchors 3 and 15")
        << modeZero() << Texels{0, 255, 8, 8, 255, 2, 0, 0, 247, 255, 3, 0, 0, 104, 255, 6, 0, 0, 35, 255,
                                7, 0, 0, 143, 255, 11, 0, 0, 212, 255, 9, 0, 247, 0, 255, 15, 0, 247, 0, 255};
    QTest::newRow("mode 1, anchor 2")
        << modeOne() << Texels{0, 255, 2, 2, 255, 2, 0, 107, 0, 255, 7, 0, 182, 0, 255, 15, 255, 2, 2, 255};
    QTest::newRow("mode 2, three subsets")
        << modeTwo() << Texels{0, 255, 0, 0, 255, 2, 0, 0, 171, 255, 3, 0, 0, 84, 255, 11, 0, 0, 255, 255,
                               15, 0, 255, 0, 255};
    QTest::newRow("mode 3, anchor 15")
        << modeThree() << Texels{0, 84, 84, 84, 255, 1, 171, 171, 171, 255, 4, 255, 255, 255, 255, 15, 255, 1, 1, 255};
    QTest::newRow("mode 4, rotation and index selection")
        << modeFour() << Texels{0, 171, 0, 255, 108, 1, 84, 0, 255, 219, 15, 84, 0, 255, 219};
    QTest::newRow("mode 5, rotation") << modeFive() << Texels{0, 171, 0, 0, 0, 9, 0, 0, 171, 0};
    QTest::newRow("mode 6") << modeSix() << Texels{0, 120, 0, 0, 254, 1, 239, 1, 1, 255, 15, 0, 0, 0, 254};
    QTest::newRow("mode 7, anchor 8")
        << modeSeven() << Texels{0, 255, 255, 255, 255, 8, 82, 0, 0, 169, 13, 169, 0, 0, 82, 15, 255, 255, 255, 255};
}

void Bc7Test::decodesEveryMode()
{
    QFETCH(QByteArray, block);
    QFETCH(Texels, expected);
    QCOMPARE(block.size(), 16);
    QImage ours;
    QVERIFY(BcDecoder::decode(GpuTexture::Format::Bc7, block, 4, 4, &ours));
    const QImage theirs = decodedByTheParser(block, 4, 4);
    QVERIFY(!theirs.isNull());
    for (qsizetype at = 0; at < expected.size(); at += 5) {
        const int pixel = expected[at];
        const QColor want(expected[at + 1], expected[at + 2], expected[at + 3], expected[at + 4]);
        QCOMPARE(ours.pixelColor(pixel % 4, pixel / 4), want);
        QCOMPARE(theirs.pixelColor(pixel % 4, pixel / 4), want);
    }
}

// A texture of partitioned blocks reads back as a source for pack, split, info and verify.
void Bc7Test::partitionedTextureIsASource()
{
    const QByteArray blocks = modeZero() + modeOne() + modeThree() + modeSeven();
    QVERIFY(TestData::writeFile(path("modes.dds"), bc7Dds(blocks, 8, 8)));
    const QImage expected = decodedByTheParser(blocks, 8, 8);
    const CliRun pack = run({"pack", "-r", "modes.dds:r", "-g", "modes.dds:g", "-b", "modes.dds:b", "-a", "modes.dds:a", "--alpha", "-o", "modes.png"});
    QVERIFY2(pack.exitCode == 0, qPrintable(pack.err));
    QCOMPARE(QImage(path("modes.png")).convertToFormat(QImage::Format_RGBA8888), expected);
    const CliRun split = run({"split", "modes.dds", "--alpha", "-o", "modes"});
    QVERIFY2(split.exitCode == 0, qPrintable(split.err));
    const QImage blue(path("modes_b.png"));
    QCOMPARE(blue.size(), QSize(8, 8));
    for (int i = 0; i < 64; ++i)
        QCOMPARE(qGray(blue.pixel(i % 8, i / 8)), qBlue(expected.pixel(i % 8, i / 8)));
    const CliRun info = run({"info", "modes.dds"});
    QVERIFY2(info.exitCode == 0 && info.out.contains(QStringLiteral("DDS, BC7, 1 level")), qPrintable(info.out + info.err));
    const CliRun verify = run({"verify", "modes.dds", "-r", "modes.png:r", "-g", "modes.png:g", "-b", "modes.png:b", "-a", "modes.png:a", "--alpha"});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
}

void Bc7Test::encoderOutputDecodesAlike_data()
{
    QTest::addColumn<Quality>("quality");
    QTest::newRow("fast") << Quality::Fast;
    QTest::newRow("default") << Quality::Default;
    QTest::newRow("best") << Quality::Best;
}

// The encoder's blocks, over noise and the fixtures, decode the same in the program and in
// the tests' decoder; each names a mode, and between them they use several.
void Bc7Test::encoderOutputDecodesAlike()
{
    QFETCH(Quality, quality);
    QImage image = TestData::noise(QSize(16, 12), QImage::Format_RGBA8888, 7);
    const BcBlocks::Pixels fixtures[] = {flatBlock(), edgeBlock(), alphaBlock()};
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 16; ++i)
            std::copy_n(fixtures[f].begin() + i * 4, 4, image.scanLine(4 + i / 4) + (f * 4 + i % 4) * 4);
    }
    const QByteArray blocks = BcBlocks::encode(image, 16, [quality](const BcBlocks::Pixels &pixels, uchar *block) {
        Bc7Encoder::encodeBlock(pixels, quality, block);
    });
    QImage ours;
    QVERIFY(BcDecoder::decode(GpuTexture::Format::Bc7, blocks, 16, 12, &ours));
    QCOMPARE(decodedByTheParser(blocks, 16, 12), ours);
    QSet<int> modes;
    for (qsizetype at = 0; at < blocks.size(); at += 16) {
        Bc7Block block;
        QVERIFY(Bc7Block::read(reinterpret_cast<const uchar *>(blocks.constData()) + at, &block));
        modes.insert(block.mode);
    }
    QVERIFY2(modes.size() >= 2, qPrintable(QStringLiteral("modes used: %1").arg(modes.size())));
}

void Bc7Test::qualityBeyondModeSix_data()
{
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<BcBlocks::Pixels>("pixels");
    QTest::addColumn<double>("floor");
    QTest::addColumn<bool>("beyondModeSix"); // mode 6 alone stays under the floor
    const std::pair<const char *, Quality> qualities[] = {{"fast", Quality::Fast}, {"default", Quality::Default}, {"best", Quality::Best}};
    for (const auto &[name, quality] : qualities) {
        QTest::addRow("flat, exact, %s", name) << quality << flatBlock() << 99.0 << false;
        QTest::addRow("edge, %s", name) << quality << edgeBlock() << 32.0 << true;
        QTest::addRow("alpha apart, %s", name) << quality << alphaBlock() << 45.0 << true;
    }
}

// Each quality reaches, on each fixture, a floor that mode 6 alone, however carefully
// fitted, stays under where the block needs a partition or alpha apart; one colour comes
// back exactly.
void Bc7Test::qualityBeyondModeSix()
{
    QFETCH(Quality, quality);
    QFETCH(BcBlocks::Pixels, pixels);
    QFETCH(double, floor);
    QFETCH(bool, beyondModeSix);
    Bc7ModeTrials::Trial modeSix = Bc7ModeTrials::singleSubset(pixels, Bc7EndpointFit::Effort::Thorough);
    modeSix.block.clearAnchorTopBits();
    uchar data[16];
    modeSix.block.write(data);
    const double sixAlone = psnrOf(pixels, decodedBlock(data));
    Bc7Encoder::encodeBlock(pixels, quality, data);
    const double encoded = psnrOf(pixels, decodedBlock(data));
    QVERIFY2(!beyondModeSix || sixAlone < floor, qPrintable(QString::number(sixAlone)));
    QVERIFY2(encoded >= floor, qPrintable(QString::number(encoded)));
}

QTEST_GUILESS_MAIN(Bc7Test)
#include "tst_bc7.moc"
