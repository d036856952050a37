/*
 * Runs the packer as a separate process on small generated PNG maps and checks the GPU texture
 * files it writes. One temporary folder holds the sources, manifests, presets and outputs, and the
 * arguments name files relative to it. Most tests go through packed(), which clears the old
 * output, runs the pack and parses the result. The pixels are then compared with a PNG pack of the
 * same sources, or one parsed texture is compared with another. Batch commands, listings and
 * refusals call run() directly and check exit codes and messages. initTestCase() must run first,
 * because it writes the source maps.
 */
#include "CliProcess.h"
#include "GpuTextureParser.h"
#include "imageio/ImageFormatPlugins.h"
#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

// .dds and .ktx2 outputs through the real command line, read back by the tests' own parser
// and block decoder (itself checked first against files whose bytes are written out here).
class GpuTexturesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots. The source PNGs it saves are shared by the
    // tests below, so a test must not overwrite them.
    void initTestCase();

    // Qt Test runs the slots in declaration order, so the parser is checked before the tests that
    // rely on it. A slot with a _data partner runs once for each row of that partner's table.
    void parserReadsWrittenOutFiles();
    void everyEncodingInBothContainers_data();
    void everyEncodingInBothContainers();
    void bc1IsAlwaysOpaque();
    void sixteenBitsAreExact();
    void mipChains_data();
    void mipChains();
    void boxMipsOfTheFile();
    void containersHoldTheSameBlocks_data();
    void containersHoldTheSameBlocks();
    void zstdLevelsInflateToThePlainOnes();
    void ddsHeaderDx10ForAll();
    void refusals_data();
    void refusals();
    void batchTakesTheOutCellsFormat();
    void batchDirTakesFormatAndOptions();
    void presetsNameEncodingAndMips();
    void noMipsWritesTheTopLevelAlone_data();
    void noMipsWritesTheTopLevelAlone();

private:
    // Turns a name as the command line sees it into the full path the test needs for its own
    // reading, writing and removing.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The process works in the temporary folder, so arguments can say plain "r.png" and outputs
    // land where path() finds them.
    CliRun run(const QStringList &arguments) const { return CliProcess::run(arguments, m_dir.path(), {}, 120000); }
    // Packs with `arguments` into `output` and parses it; a failed pack fails the test.
    ParsedTexture packed(const QStringList &arguments, const QString &output) const;
    // The same sources packed as PNG with no GPU options, which is the picture an encoded texture
    // should come close to.
    QImage reference(const QStringList &arguments) const;

    // Shared by all the tests and removed with its contents when the test object is destroyed.
    // Tests that reuse an output name have to delete the old file first.
    QTemporaryDir m_dir;
};

namespace {

// Smooth maps with a little grain, as packed maps are: a ramp, a ring, a slope and blobs.
QImage map(const QSize &size, int kind, quint32 seed)
{
    // The seed fixes the grain, so separate calls with different seeds give maps that differ in
    // their noise as well as their shape.
    const QImage grain = TestData::noise(size, QImage::Format_Grayscale8, seed);
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width(), v = double(y) / size.height();
            double value = 0;
            switch (kind) {
            case 0: value = u; break;
            case 1: value = 0.5 + 0.5 * std::sin(12 * std::hypot(u - 0.5, v - 0.4)); break;
            case 2: value = 0.2 + 0.6 * v; break;
            default: value = 0.5 + 0.25 * std::sin(9 * u) * std::cos(7 * v); break;
            }
            // The grain adds between 2 and 17 to a value scaled to 0..235, so these shapes stay
            // within 2..252 and are not flattened at black or white. A value of 0.5 becomes 118
            // and ends between 120 and 135.
            const int noisy = int(std::lround(value * 235)) + grain.constScanLine(y)[x] % 16 - 8 + 10;
            image.scanLine(y)[x] = uchar(std::clamp(noisy, 0, 255));
        }
    }
    return image;
}

// Peak signal-to-noise ratio of one channel in dB; higher is closer. Both images must have four
// bytes a pixel, and b must be at least as large as a. An error of 1 in each pixel gives a mean
// square error of 1 and about 48.1 dB.
double psnr(const QImage &a, const QImage &b, int channel)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int d = a.constScanLine(y)[x * 4 + channel] - b.constScanLine(y)[x * 4 + channel];
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width()) * a.height());
    // Equal channels would divide by zero, so they get 99. At 64 x 64 a single pixel off by 1
    // already gives only about 84.3 dB, so a minimum of 99 demands an exact match.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Gives each encoding sources just for the channels it stores: one for BC4, two for BC5, three for
// BC1 and four for the others. A map in a channel that BC4 or BC5 lacks would make the pack fail,
// as refusals_data() shows.
QStringList sourcesFor(const QString &encoding)
{
    if (encoding == QLatin1String("bc4"))
        return {"-r", "r.png"};
    if (encoding == QLatin1String("bc5"))
        return {"-r", "r.png", "-g", "g.png"};
    if (encoding == QLatin1String("bc1"))
        return {"-r", "r.png", "-g", "g.png", "-b", "b.png"};
    return {"-r", "r.png", "-g", "g.png", "-b", "b.png", "-a", "a.png", "--alpha"};
}

// Reads a little-endian header field at a byte offset, whatever the machine's byte order. The
// offset is not checked, so four bytes must exist there; callers parse the file successfully
// first.
quint32 u32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

void GpuTexturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Has to come before the first image is saved or loaded through the project's format plugins
    // in this process.
    ImageFormatPlugins::ensureRegistered();
    const QStringList names = {"r.png", "g.png", "b.png", "a.png"};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(map(QSize(64, 64), i, quint32(i + 1)).save(path(names[i])));
        // Neither 67 nor 45 is a multiple of 4, so these maps make an encoder fill partial blocks
        // at the right and bottom edges. Seeds 5 to 8 keep their grain apart from that of the
        // square maps.
        QVERIFY(map(QSize(67, 45), i, quint32(i + 5)).save(path(QStringLiteral("odd_") + names[i])));
    }
}

ParsedTexture GpuTexturesTest::packed(const QStringList &arguments, const QString &output) const
{
    // Without this, a pack that wrote nothing could pass on a file left by an earlier row or loop
    // step with the same output name.
    QFile::remove(path(output));
    const CliRun result = run(QStringList{"pack"} + arguments + QStringList{"-o", output});
    if (result.exitCode != 0) {
        // The error text carries the process's own message, so the caller's QVERIFY2 on ok()
        // prints why the pack failed and not just that parsing did.
        ParsedTexture failedPack;
        failedPack.error = QStringLiteral("pack failed: ") + result.err;
        return failedPack;
    }
    return GpuTextureParser::parse(TestData::readFile(path(output)));
}

QImage GpuTexturesTest::reference(const QStringList &arguments) const
{
    QFile::remove(path("reference.png"));
    const CliRun result = run(QStringList{"pack"} + arguments + QStringList{"-o", "reference.png"});
    // RGBA8888 gives the four bytes a pixel that psnr() and the mipmap test index by hand. A
    // failed pack gives a null image.
    return result.exitCode == 0 ? QImage(path("reference.png")).convertToFormat(QImage::Format_RGBA8888) : QImage();
}

// The parser and decoder against files spelt out byte by byte: a 4 x 4 BC1 of two colours,
// a BC4 block, a BC7 mode 6 block, and a 2 x 1 uncompressed KTX2.
void GpuTexturesTest::parserReadsWrittenOutFiles()
{
    QByteArray dds = QByteArray::fromHex(
        "444453207c000000071008000400000004000000080000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000002000000004000000445854310000000000000000"
        "0000000000000000000000000010000000000000000000000000000000000000");
    // Red and blue endpoints; the first row takes index 0 (red), the rest index 1 (blue).
    dds += QByteArray::fromHex("00f81f0000555555");
    ParsedTexture bc1 = GpuTextureParser::parse(dds);
    QVERIFY2(bc1.ok(), qPrintable(bc1.error));
    QCOMPARE(bc1.encoding, QStringLiteral("bc1"));
    QCOMPARE(bc1.levels.size(), 1);
    const QImage colours = GpuTextureParser::decode(bc1, 0);
    QCOMPARE(colours.pixelColor(3, 0), QColor(255, 0, 0));
    QCOMPARE(colours.pixelColor(0, 1), QColor(0, 0, 255));

    // Reuses the 128-byte header with only the four FourCC bytes at offset 84 replaced, and leaves
    // the BC1 block behind.
    QByteArray bc4File = dds.left(84) + QByteArray("ATI1") + dds.mid(88, 128 - 88);
    // Endpoints 200 and 100, every pixel index 2: (6 * 200 + 100) / 7 rounded, 186.
    bc4File += QByteArray::fromHex("c86492244992244992");
    // The hex spells nine bytes and a BC4 block has eight: two endpoints, then 16 indices of 3
    // bits, which is 48 bits or six bytes.
    bc4File.chop(1);
    const ParsedTexture bc4 = GpuTextureParser::parse(bc4File);
    QVERIFY2(bc4.ok(), qPrintable(bc4.error));
    QCOMPARE(bc4.encoding, QStringLiteral("bc4"));
    QCOMPARE(qRed(GpuTextureParser::decode(bc4, 0).pixel(2, 3)), 186);

    // Mode 6 with every endpoint 127 and both low bits set: white, whatever the indices.
    QByteArray bc7File = dds.left(84) + QByteArray("DX10") + dds.mid(88, 128 - 88);
    // The DX10 FourCC announces a further 20-byte header between the first 128 bytes and the pixel
    // data, so the 16-byte block must come after it.
    bc7File += QByteArray::fromHex("6200000003000000000000000100000000000000");
    bc7File += QByteArray::fromHex("c0ffffffffffffff0100000000000000");
    const ParsedTexture bc7 = GpuTextureParser::parse(bc7File);
    QVERIFY2(bc7.ok(), qPrintable(bc7.error));
    QCOMPARE(bc7.encoding, QStringLiteral("bc7"));
    QCOMPARE(GpuTextureParser::decode(bc7, 0).pixelColor(1, 1), QColor(255, 255, 255, 255));

    QByteArray ktx2 = QByteArray::fromHex("ab4b5458203230bb0d0a1a0a");
    ktx2 += QByteArray::fromHex("25000000010000000200000001000000000000000000000001000000010000000000000000");
    // The identifier and header must end at byte 48. With 32 bytes of index and one 24-byte level
    // entry after them, the pixels start at 104, the 0x68 that the level entry gives.
    ktx2.chop(1);
    // Index: descriptor at 104, none of it read here; one level of 8 bytes at 104.
    ktx2 += QByteArray::fromHex("6800000000000000000000000000000000000000000000000000000000000000");
    ktx2 += QByteArray::fromHex("680000000000000008000000000000000800000000000000");
    // Two pixels of four bytes. The second is 00 ff 00 80, which is green with alpha 128, the
    // colour expected at (1, 0).
    ktx2 += QByteArray::fromHex("ff00007f00ff0080");
    const ParsedTexture rgba = GpuTextureParser::parse(ktx2);
    QVERIFY2(rgba.ok(), qPrintable(rgba.error));
    QCOMPARE(rgba.encoding, QStringLiteral("rgba8"));
    QCOMPARE(GpuTextureParser::decode(rgba, 0).pixelColor(1, 0), QColor(0, 255, 0, 128));
}

void GpuTexturesTest::everyEncodingInBothContainers_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<double>("minimumPsnr"); // per stored channel, on these maps
    QTest::addColumn<QByteArray>("ddsFormat"); // the FourCC, or "DX10"
    QTest::addColumn<quint32>("vkFormat");
    for (const QString suffix : {"dds", "ktx2"}) {
        const auto row = [&](const char *encoding, double psnr, const char *fourCc, quint32 vk) {
            QTest::addRow("%s %s", encoding, qPrintable(suffix)) << QString(encoding) << suffix << psnr << QByteArray(fourCc) << vk;
        };
        // Uncompressed data has no loss to allow for, so 99 asks for identical channels. The block
        // formats get lower limits, with BC4 and BC5 held to a stricter one than the colour
        // formats.
        row("none", 99.0, "", 37);
        row("bc1", 32.0, "DXT1", 131);
        row("bc3", 32.0, "DXT5", 137);
        row("bc4", 40.0, "ATI1", 139);
        row("bc5", 40.0, "ATI2", 141);
        row("bc7", 33.0, "DX10", 145);
    }
}

// Each encoding holds what the same pack gives as PNG, within what its blocks can keep, in
// the format and header the container names for it.
void GpuTexturesTest::everyEncodingInBothContainers()
{
    QFETCH(QString, encoding);
    QFETCH(QString, suffix);
    QFETCH(double, minimumPsnr);
    QFETCH(QByteArray, ddsFormat);
    QFETCH(quint32, vkFormat);
    const QStringList sources = sourcesFor(encoding);
    const QString output = QStringLiteral("out.") + suffix;
    const ParsedTexture texture = packed(sources + QStringList{"--encoding", encoding}, output);
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    QCOMPARE(texture.encoding, encoding == QLatin1String("none") ? QStringLiteral("rgba8") : encoding);
    QCOMPARE(texture.levels.size(), 1);
    QCOMPARE(QSize(texture.width, texture.height), QSize(64, 64));
    const QByteArray file = TestData::readFile(path(output));
    if (suffix == QLatin1String("dds")) {
        // A row that names no FourCC describes an uncompressed file, where these four bytes must
        // be zero.
        QCOMPARE(QByteArray(file.constData() + 84, 4), ddsFormat.isEmpty() ? QByteArray(4, '\0') : ddsFormat);
        const bool blocks = !ddsFormat.isEmpty();
        const quint32 flags = u32(file, 8);
        QCOMPARE(bool(flags & 0x80000), blocks); // linear size
        QCOMPARE(bool(flags & 0x8), !blocks); // pitch
        // One field with two meanings, told apart by the flags above. For blocks it is the size of
        // the whole top level: BC1 has 16 x 16 blocks of 8 bytes, 2048 in all. For plain pixels it
        // is the bytes in one row, 64 * 4 = 256.
        QCOMPARE(u32(file, 20), quint32(blocks ? texture.levels[0].size() : 64 * 4));
        QCOMPARE(u32(file, 108), 0x1000u); // a plain texture: no mipmap caps
    } else {
        QCOMPARE(u32(file, 12), vkFormat);
        QCOMPARE(uchar(texture.dfd.at(14)), uchar(1)); // linear transfer
    }
    const QImage decoded = GpuTextureParser::decode(texture, 0);
    const QImage expected = reference(sources);
    QVERIFY(!decoded.isNull() && !expected.isNull());
    // Only channels the encoding keeps are compared. BC4 keeps red alone, so its other decoded
    // channels say nothing about the source.
    const int stored = encoding == QLatin1String("bc4") ? 1 : encoding == QLatin1String("bc5") ? 2 : encoding == QLatin1String("bc1") ? 3 : 4;
    for (int c = 0; c < stored; ++c)
        QVERIFY2(psnr(decoded, expected, c) >= minimumPsnr,
                 qPrintable(QStringLiteral("channel %1: %2 dB").arg(c).arg(psnr(decoded, expected, c))));
}

// Alpha below 128 would make libsquish pick BC1's transparent mode; it is never given any.
void GpuTexturesTest::bc1IsAlwaysOpaque()
{
    // The constant 0 puts alpha below that limit in each pixel, so no block could miss the
    // transparent mode by chance if the packer passed the alpha on.
    const ParsedTexture texture = packed({"-r", "r.png", "-g", "g.png", "-a", "=0", "--alpha", "--encoding", "bc1"}, "opaque.dds");
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    const QImage decoded = GpuTextureParser::decode(texture, 0);
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x)
            QCOMPARE(qAlpha(decoded.pixel(x, y)), 255);
    }
}

void GpuTexturesTest::sixteenBitsAreExact()
{
    const QStringList sources = {"-r", "r.png", "-g", "g.png", "-b", "b.png", "-a", "a.png", "--alpha", "--depth", "16"};
    for (const QString output : {"wide.dds", "wide.ktx2"}) {
        const ParsedTexture texture = packed(sources, output);
        QVERIFY2(texture.ok(), qPrintable(texture.error));
        QCOMPARE(texture.encoding, QStringLiteral("rgba16"));
        // The 16-bit DDS must use the extended header, while the flag must stay false for a KTX2.
        QCOMPARE(texture.dx10, output.endsWith(QLatin1String(".dds")));
        QFile::remove(path("wide.png"));
        // reference() would reduce the picture to 8 bits a channel, so the PNG is packed here and
        // kept at 16 bits for the exact comparison.
        QCOMPARE(run(QStringList{"pack"} + sources + QStringList{"-o", "wide.png"}).exitCode, 0);
        const QImage expected = QImage(path("wide.png")).convertToFormat(QImage::Format_RGBA64);
        QCOMPARE(GpuTextureParser::decode(texture, 0), expected);
    }
}

void GpuTexturesTest::mipChains_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("levels");
    for (const QString suffix : {"dds", "ktx2"}) {
        // Seven levels in both cases. The square goes 64, 32, 16, 8, 4, 2, 1. The odd one goes 67,
        // 33, 16, 8, 4, 2, 1 across and 45, 22, 11, 5, 2, 1, 1 down, so the longer side decides
        // the count and the shorter one stays at 1.
        QTest::addRow("square %s", qPrintable(suffix)) << "" << "mips." + suffix << QSize(64, 64) << 7;
        QTest::addRow("odd %s", qPrintable(suffix)) << "odd_" << "oddmips." + suffix << QSize(67, 45) << 7;
    }
}

// Every level down to 1 x 1, max(1, side >> i), in the header's count and the caps; the KTX2
// index lists level 0 first while the file holds the smallest first, each aligned.
void GpuTexturesTest::mipChains()
{
    QFETCH(QString, prefix);
    QFETCH(QString, output);
    QFETCH(QSize, size);
    QFETCH(int, levels);
    for (const QString encoding : {"bc7", "bc1", "none"}) {
        const QStringList arguments = {"-r", prefix + "r.png", "-g", prefix + "g.png", "--mips", "--encoding", encoding};
        const ParsedTexture texture = packed(arguments, output);
        QVERIFY2(texture.ok(), qPrintable(texture.error));
        QCOMPARE(QSize(texture.width, texture.height), size);
        // The count written in the header and the levels actually found are checked apart, since
        // either could be wrong alone.
        QCOMPARE(int(texture.mipCountField), levels);
        QCOMPARE(texture.levels.size(), levels);
        QCOMPARE(QSize(texture.levelWidth(levels - 1), texture.levelHeight(levels - 1)), QSize(1, 1));
        const QByteArray file = TestData::readFile(path(output));
        if (texture.container == QLatin1String("dds")) {
            // Flag bit that marks the mipmap count field as filled in.
            QVERIFY(u32(file, 8) & 0x20000);
            // The 0x1000 expected of a texture without mipmaps, plus the bits 0x400008 that come
            // with a chain.
            QCOMPARE(u32(file, 108), 0x401008u);
        } else {
            // A level has to start on a multiple of its block size: 4 bytes for an RGBA8 pixel, 8
            // for a BC1 block, 16 for a BC7 block.
            const int alignment = encoding == QLatin1String("none") ? 4 : encoding == QLatin1String("bc1") ? 8 : 16;
            for (int i = 0; i < levels; ++i) {
                QCOMPARE(texture.offsets[i] % alignment, 0);
                // Level i is smaller than level i - 1 and so must come earlier in the file,
                // although both are listed here in index order.
                if (i > 0)
                    QVERIFY(texture.offsets[i] < texture.offsets[i - 1]);
            }
        }
    }
}

// The file's level 1 of an uncompressed pack is each 2 x 2 of the PNG pack's mean, rounded.
void GpuTexturesTest::boxMipsOfTheFile()
{
    // The BC7 list is borrowed because it fills all four channels, so the averaging of alpha is
    // checked too. The encoding itself is set to none, as block loss would hide a rounding error.
    const QStringList sources = sourcesFor("bc7");
    const ParsedTexture texture = packed(sources + QStringList{"--encoding", "none", "--mips"}, "box.ktx2");
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    const QImage top = reference(sources);
    const QImage level = GpuTextureParser::decode(texture, 1);
    QCOMPARE(level.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Level pixel x covers top pixels 2x and 2x + 1. At four bytes a pixel these start
                // at bytes 8x and 8x + 4, on rows 2y and 2y + 1.
                const int sum = top.constScanLine(2 * y)[8 * x + c] + top.constScanLine(2 * y)[8 * x + 4 + c]
                              + top.constScanLine(2 * y + 1)[8 * x + c] + top.constScanLine(2 * y + 1)[8 * x + 4 + c];
                // Adding 2 before the division rounds to nearest with halves going up. Values 10,
                // 10, 11, 11 sum to 42, and 44 / 4 gives 11. The mean is taken on the stored
                // values, each channel by itself.
                QCOMPARE(int(level.constScanLine(y)[4 * x + c]), (sum + 2) / 4);
            }
        }
    }
}

void GpuTexturesTest::containersHoldTheSameBlocks_data()
{
    QTest::addColumn<QString>("encoding");
    for (const char *encoding : {"none", "bc1", "bc3", "bc4", "bc5", "bc7"})
        QTest::newRow(encoding) << QString(encoding);
}

void GpuTexturesTest::containersHoldTheSameBlocks()
{
    QFETCH(QString, encoding);
    const QStringList arguments = sourcesFor(encoding) + QStringList{"--encoding", encoding, "--mips"};
    const ParsedTexture dds = packed(arguments, "same.dds");
    const ParsedTexture ktx2 = packed(arguments, "same.ktx2");
    QVERIFY2(dds.ok(), qPrintable(dds.error));
    QVERIFY2(ktx2.ok(), qPrintable(ktx2.error));
    // Compares the bytes of all levels. The parser lists level 0 first for both containers, so the
    // different order inside a KTX2 does not matter. It also needs two runs of the encoder to give
    // the same blocks.
    QCOMPARE(ktx2.levels, dds.levels);
}

void GpuTexturesTest::zstdLevelsInflateToThePlainOnes()
{
    // Flat planes beside a map, so that there is something to compress.
    const QStringList arguments = {"-r", "r.png", "-g", "=100", "-b", "=50", "--mips", "--encoding", "none"};
    const ParsedTexture plain = packed(arguments, "plain.ktx2");
    const ParsedTexture zstd = packed(arguments + QStringList{"--supercompression", "zstd"}, "zstd.ktx2");
    QVERIFY2(plain.ok(), qPrintable(plain.error));
    QVERIFY2(zstd.ok(), qPrintable(zstd.error));
    QCOMPARE(zstd.supercompression, 2u);
    // levels holds the inflated data, so compression must not change it, while stored below holds
    // the bytes as they lie in the file.
    QCOMPARE(zstd.levels, plain.levels);
    // Only the top level has to shrink. The last one is a single pixel of four bytes, which a zstd
    // frame cannot make smaller.
    QVERIFY(zstd.stored[0].size() < plain.stored[0].size());
}

void GpuTexturesTest::ddsHeaderDx10ForAll()
{
    // BC4 normally goes under its own FourCC, as the encoding table above expects. The option
    // forces the extended header, and the format must still be recognised from it.
    const ParsedTexture texture = packed({"-r", "r.png", "--encoding", "bc4", "--dds-header", "dx10"}, "dx10.dds");
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    QVERIFY(texture.dx10);
    QCOMPARE(texture.encoding, QStringLiteral("bc4"));
}

void GpuTexturesTest::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    // A piece of text the error must contain, so that a refusal for some other reason does not
    // pass. It is the offending value, file or option, or what to use instead, as with "ktx2" for
    // zstd in a DDS.
    QTest::addColumn<QString>("named"); // in the message
    QTest::newRow("encoding with PNG") << QStringList{"-r", "r.png", "--encoding", "bc7"} << "x.png" << "x.png";
    QTest::newRow("mips with TGA") << QStringList{"-r", "r.png", "--mips"} << "x.tga" << "x.tga";
    QTest::newRow("BC at 16 bits") << QStringList{"-r", "r.png", "--depth", "16", "--encoding", "bc7"} << "x.dds" << "16 bits";
    QTest::newRow("BC by default at 16 bits is none") << QStringList{"-r", "r.png", "--depth", "16", "--encoding", "bc1"} << "x.ktx2" << "BC1";
    QTest::newRow("unknown encoding") << QStringList{"-r", "r.png", "--encoding", "bc6"} << "x.dds" << "bc6";
    QTest::newRow("unknown quality") << QStringList{"-r", "r.png", "--quality", "great"} << "x.dds" << "great";
    // BC4 has no green channel, so the pack must stop and name the map it would otherwise have to
    // drop.
    QTest::newRow("BC4 with a green map") << QStringList{"-r", "r.png", "-g", "g.png", "--encoding", "bc4"} << "x.dds" << "g.png";
    QTest::newRow("BC5 with a blue map") << QStringList{"-r", "r.png", "-b", "b.png", "--encoding", "bc5"} << "x.ktx2" << "b.png";
    QTest::newRow("zstd in a DDS") << QStringList{"-r", "r.png", "--supercompression", "zstd"} << "x.dds" << "ktx2";
    QTest::newRow("filter without mips") << QStringList{"-r", "r.png", "--mip-filter", "kaiser"} << "x.dds" << "--mips";
    QTest::newRow("mips and no mips") << QStringList{"-r", "r.png", "--mips", "--no-mips"} << "x.dds" << "--no-mips";
    QTest::newRow("coverage out of range") << QStringList{"-r", "r.png", "--mips", "--alpha-coverage", "256"} << "x.dds" << "256";
}

void GpuTexturesTest::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QString, named);
    // Several rows share names such as x.dds, and the last check needs the file to be absent
    // because of this run.
    QFile::remove(path(output));
    const CliRun result = run(QStringList{"pack"} + arguments + QStringList{"-o", output});
    // Exit code 2 means the request itself was refused. A batch in which a row fails exits with 1
    // instead, as the next test shows.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(named), qPrintable(result.err));
    QVERIFY(!QFile::exists(path(output)));
}

// The manifest's out cell picks the container; the command line's options apply to each row,
// and a row they do not fit fails alone.
void GpuTexturesTest::batchTakesTheOutCellsFormat()
{
    // Three rows from the same map differ only in the suffix of the out cell. The PNG row cannot
    // take an encoding, so it is the one expected to fail.
    QVERIFY(TestData::writeFile(path("gpu.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                 "row.dds,r.png,,,,,,\n"
                                                 "row.ktx2,r.png,,,,,,\n"
                                                 "row.png,r.png,,,,,,\n"));
    const CliRun result = run({"batch", "gpu.csv", "--encoding", "bc4", "--mips"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("2 packed, 1 failed")), qPrintable(result.err));
    const ParsedTexture dds = GpuTextureParser::parse(TestData::readFile(path("row.dds")));
    const ParsedTexture ktx2 = GpuTextureParser::parse(TestData::readFile(path("row.ktx2")));
    QVERIFY2(dds.ok() && ktx2.ok(), qPrintable(dds.error + ktx2.error));
    QCOMPARE(dds.encoding, QStringLiteral("bc4"));
    QCOMPARE(dds.levels.size(), 7);
    QCOMPARE(ktx2.levels, dds.levels);
    // A batch row must give the same bytes as a single pack with the same options.
    QCOMPARE(dds.levels, packed({"-r", "r.png", "--encoding", "bc4", "--mips"}, "single.dds").levels);
}

void GpuTexturesTest::batchDirTakesFormatAndOptions()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("maps")));
    // The suffixes tell the command which role each map has, and the shared "Rock" becomes the
    // base of the output name, Rock_gltf-orm. QFile::copy fails if the target exists, so this
    // folder must belong to this test alone.
    QVERIFY(QFile::copy(path("r.png"), path("maps/Rock_AO.png")));
    QVERIFY(QFile::copy(path("g.png"), path("maps/Rock_Roughness.png")));
    QVERIFY(QFile::copy(path("b.png"), path("maps/Rock_Metallic.png")));
    const CliRun result = run({"batch-dir", "maps", "--preset", "gltf-orm", "-o", "gpuout", "--format", "ktx2",
                               "--encoding", "bc1"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const ParsedTexture texture = GpuTextureParser::parse(TestData::readFile(path("gpuout/Rock_gltf-orm.ktx2")));
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    QCOMPARE(texture.encoding, QStringLiteral("bc1"));
    // An unknown format is refused with the same code as a bad pack option, and the message names
    // it.
    const CliRun wrong = run({"batch-dir", "maps", "--preset", "gltf-orm", "--format", "jpg"});
    QCOMPARE(wrong.exitCode, 2);
    QVERIFY(wrong.err.contains(QStringLiteral("jpg")));
}

// Built-in presets give BC7 with mipmaps; a preset file names its own, and its format; the
// command line overrides them; a PNG output of a preset takes none of them.
void GpuTexturesTest::presetsNameEncodingAndMips()
{
    const QStringList maps = {"--ao", "r.png", "--roughness", "g.png", "--metallic", "b.png"};
    const ParsedTexture builtIn = packed(QStringList{"--preset", "gltf-orm"} + maps, "orm.ktx2");
    QVERIFY2(builtIn.ok(), qPrintable(builtIn.error));
    QCOMPARE(builtIn.encoding, QStringLiteral("bc7"));
    QCOMPARE(builtIn.levels.size(), 7);
    // Only the encoding is overridden, so the preset's mipmaps must remain.
    const ParsedTexture overridden = packed(QStringList{"--preset", "gltf-orm", "--encoding", "bc1"} + maps, "orm.dds");
    QVERIFY2(overridden.ok(), qPrintable(overridden.error));
    QCOMPARE(overridden.encoding, QStringLiteral("bc1"));
    QCOMPARE(overridden.levels.size(), 7);
    // An explicit --encoding with a PNG output is an error, but one that merely comes from the
    // preset must be passed over, so this pack succeeds.
    QCOMPARE(run(QStringList{"pack", "--preset", "gltf-orm", "-o", "orm.png"} + maps).exitCode, 0);

    QVERIFY(TestData::writeFile(path("gpu-preset.json"), R"({"name": "gpu-orm", "format": "dds",
        "gpu": {"encoding": "bc1", "mips": false},
        "channels": {"r": {"role": "occlusion"}, "g": {"role": "roughness"}, "b": {"role": "metallic"}}})"));
    // The preset asks for DDS, but the suffix given with -o decides the container. Its encoding
    // and its lack of mipmaps still apply, hence BC1 and one level.
    const ParsedTexture named = packed(QStringList{"--preset-file", "gpu-preset.json"} + maps, "named.ktx2");
    QVERIFY2(named.ok(), qPrintable(named.error));
    QCOMPARE(named.encoding, QStringLiteral("bc1"));
    QCOMPARE(named.levels.size(), 1);
    const CliRun listing = run({"presets", "--preset-file", "gpu-preset.json"});
    // The listing shows built-in presets along with the one from the file, and mentions mipmaps
    // only where the preset has them.
    QVERIFY2(listing.out.contains(QStringLiteral("gltf-orm: ")) && listing.out.contains(QStringLiteral("  gpu     bc7 with mipmaps in .dds and .ktx2\n")),
             qPrintable(listing.out));
    QVERIFY2(listing.out.contains(QStringLiteral("  output  <base>_gpu-orm.dds, RGB, 8 bits per channel\n"))
                 && listing.out.contains(QStringLiteral("  gpu     bc1 in .dds and .ktx2\n")),
             qPrintable(listing.out));
    QVERIFY(TestData::writeFile(path("bad-preset.json"), R"({"name": "bad", "gpu": {"encoding": "bc9"},
        "channels": {"r": {"role": "occlusion"}, "g": {"role": "roughness"}, "b": {"role": "metallic"}}})"));
    // An unknown encoding in a preset file is refused on loading, even by a command that only
    // lists and packs nothing.
    const CliRun bad = run({"presets", "--preset-file", "bad-preset.json"});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(bad.err.contains(QStringLiteral("bc9")), qPrintable(bad.err));
}

void GpuTexturesTest::noMipsWritesTheTopLevelAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("levels");
    const QStringList maps = {"--ao", "r.png", "--roughness", "g.png", "--metallic", "b.png"};
    // The rows with seven levels are the control: they show that the preset does ask for mipmaps,
    // so a single level in the next row is the work of --no-mips.
    QTest::newRow("pack: the preset's mips") << QStringList{"pack", "--preset", "gltf-orm", "-o", "nm.dds"} + maps << "nm.dds" << 7;
    QTest::newRow("pack: --no-mips") << QStringList{"pack", "--preset", "gltf-orm", "--no-mips", "-o", "nm.dds"} + maps
                                     << "nm.dds" << 1;
    // With no -o the result is written into the input folder itself, which is why the expected
    // path starts with nomips/.
    QTest::newRow("batch-dir: the preset's mips") << QStringList{"batch-dir", "nomips", "--preset", "gltf-orm", "--format", "ktx2"}
                                                  << "nomips/Rock_gltf-orm.ktx2" << 7;
    QTest::newRow("batch-dir: --no-mips") << QStringList{"batch-dir", "nomips", "--preset", "gltf-orm", "--format", "ktx2", "--no-mips"}
                                          << "nomips/Rock_gltf-orm.ktx2" << 1;
    // No preset takes part here, so this row shows that batch accepts the option and writes one
    // level.
    QTest::newRow("batch: --no-mips") << QStringList{"batch", "nomips.csv", "--no-mips"} << "nomips.ktx2" << 1;
}

// A preset's mipmaps are turned off by --no-mips in each command that packs.
void GpuTexturesTest::noMipsWritesTheTopLevelAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(int, levels);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("nomips")));
    // The set-up runs again for each row. From the second row on the copies exist and QFile::copy
    // returns false, so its result is not checked here.
    QFile::copy(path("r.png"), path("nomips/Rock_AO.png"));
    QFile::copy(path("g.png"), path("nomips/Rock_Roughness.png"));
    QFile::copy(path("b.png"), path("nomips/Rock_Metallic.png"));
    QVERIFY(TestData::writeFile(path("nomips.csv"), "out,r,g,b,a,alpha,invert,size\nnomips.ktx2,r.png,,,,,,\n"));
    // Rows share output names, and a file with seven levels left from the row before must not be
    // read as this row's result.
    QFile::remove(path(output));
    const CliRun result = run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const ParsedTexture texture = GpuTextureParser::parse(TestData::readFile(path(output)));
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    QCOMPARE(int(texture.levels.size()), levels);
}

// Starts without a GUI application, which QImage does not need, so the tests run on machines with
// no display. The moc include below is required because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(GpuTexturesTest)
#include "tst_gputextures.moc"
