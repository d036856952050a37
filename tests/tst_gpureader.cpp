/*
 * Drives the command line on texture files and checks exit codes, messages and the images written.
 * initTestCase fills a temporary directory with noise channels and a few packed textures, which
 * the later tests use as sources or as valid files to damage. Textures come either from the pack
 * command or from headers written byte by byte at fixed offsets. Results are compared with
 * GpuTextureParser's own decoding, with a direct pack of the same sources, or with pixel values
 * known in advance. Output files are removed before a repack, so a leftover cannot pass for a new
 * result.
 */
#include "CliProcess.h"
#include "GpuTextureParser.h"
#include "imageio/ImageFormatPlugins.h"
#include "TestData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <initializer_list>
#include <tuple>

// .dds and .ktx2 textures as sources, through the real command line: packing from them
// takes what the tests' own decoder reads from their top level; info names them; verify
// compares them; hostile headers and cut files are refused with their names.
class GpuReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other tests. If it fails they are not run, so they can
    // rely on the files it creates.
    void initTestCase();

    void packsFromTheTopLevel_data();
    void packsFromTheTopLevel();
    void readsBgraAndZstd();
    void infoNamesContainerEncodingAndLevels();
    void verifyWithinTolerance();
    void hostileTexturesAreRefused_data();
    void hostileTexturesAreRefused();
    void alphaOnlyWhereTheFormatHasIt();
    void budgetCountsWhatTheReaderHolds();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Commands run in the temporary directory, so tests pass bare names such as "r.png" to the
    // command line but go through path() when they open the same file themselves.
    CliRun run(const QStringList &arguments) const { return CliProcess::run(arguments, m_dir.path(), {}, 120000); }

    QTemporaryDir m_dir;
};

namespace {

// A 4 x 2 DDS of 8-bit pixels in B, G, R, A order (the common A8R8G8B8 layout).
QByteArray bgraDds()
{
    // The four-byte magic and the 124-byte header make 128 bytes, and the offsets below count from
    // the start of the file. Fields not written stay zero.
    QByteArray header(128, '\0');
    header.replace(0, 4, "DDS ");
    // Values are stored little-endian whatever the host's byte order, as the container requires.
    const auto put = [&header](int at, quint32 value) { qToLittleEndian(value, header.data() + at); };
    put(4, 124);
    put(8, 0x100f);
    // Height comes before width: 2 rows at offset 12, 4 columns at 16, then the row pitch of 4 * 4
    // = 16 bytes at 20.
    put(12, 2);
    put(16, 4);
    put(20, 16);
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
    // The masks apply to the pixel read as one little-endian number. Bytes 10 20 30 40 become
    // 0x40302010, so 0x00ff0000 picks 0x30 = 48 as red and 0xff000000 picks 0x40 = 64 as alpha.
    put(92, 0x00ff0000);
    put(96, 0x0000ff00);
    put(100, 0x000000ff);
    put(104, 0xff000000);
    put(108, 0x1000);
    QByteArray pixels;
    for (int i = 0; i < 8; ++i)
        pixels += QByteArray::fromHex("10203040"); // B 16, G 32, R 48, A 64
    return header + pixels;
}

} // namespace

void GpuReaderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ImageFormatPlugins::ensureRegistered();
    // Neither side is a multiple of 4, so the block encodings have to pad the right and bottom
    // edges: 37 x 29 takes 10 x 8 blocks.
    const QSize size(37, 29);
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 1).save(path("r.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 2).save(path("g.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 3).save(path("b.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 4).save(path("a.png")));
    // This texture and the two chains below are read back by hostileTexturesAreRefused_data, which
    // patches them at offsets that depend on their encoding, size and level count. Changing these
    // options means reworking those rows.
    const CliRun zstd = run({"pack", "-r", "r.png", "--encoding", "bc4", "--supercompression", "zstd", "-o", "zstd.ktx2"});
    QVERIFY2(zstd.exitCode == 0, qPrintable(zstd.err));
    const CliRun chains = run({"pack", "-r", "r.png", "-g", "g.png", "--encoding", "bc5", "--mips", "--supercompression",
                               "zstd", "-o", "chain.ktx2"});
    QVERIFY2(chains.exitCode == 0, qPrintable(chains.err));
    QCOMPARE(run({"pack", "-r", "r.png", "--encoding", "bc7", "--mips", "-o", "chain.dds"}).exitCode, 0);
}

void GpuReaderTest::packsFromTheTopLevel_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("output");
    for (const char *suffix : {"dds", "ktx2"}) {
        for (const char *encoding : {"none", "bc1", "bc3", "bc4", "bc5", "bc7"})
            QTest::addRow("%s %s", encoding, suffix) << QString(encoding) << QStringLiteral("source.%1").arg(suffix);
    }
}

// Each channel of a pack from the texture is that channel of the texture's decoded top level.
void GpuReaderTest::packsFromTheTopLevel()
{
    QFETCH(QString, encoding);
    QFETCH(QString, output);
    // The sources follow what an encoding stores: red alone for BC4, red and green for BC5, all
    // four channels for the rest.
    QStringList sources = {"-r", "r.png"};
    if (encoding != QLatin1String("bc4"))
        sources << "-g" << "g.png";
    if (encoding != QLatin1String("bc4") && encoding != QLatin1String("bc5"))
        sources << "-b" << "b.png" << "-a" << "a.png" << "--alpha";
    // The rows for one suffix share an output name, so the previous row's texture goes first.
    QFile::remove(path(output));
    QCOMPARE(run(QStringList{"pack"} + sources + QStringList{"--encoding", encoding, "--mips", "-o", output}).exitCode, 0);
    const ParsedTexture texture = GpuTextureParser::parse(TestData::readFile(path(output)));
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    const QImage top = GpuTextureParser::decode(texture, 0);
    QFile::remove(path("from.png"));
    // The channels are shifted on purpose: alpha goes to red, red to green and green to blue. A
    // reader that ignored the selector after the colon, or swapped channels, would not match the
    // comparison below.
    const CliRun repack = run({"pack", "-r", output + ":a", "-g", output + ":r", "-b", output + ":g", "-o", "from.png"});
    QVERIFY2(repack.exitCode == 0, qPrintable(repack.err));
    const QImage from = QImage(path("from.png")).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(from.size(), top.size());
    for (int y = 0; y < top.height(); ++y) {
        for (int x = 0; x < top.width(); ++x) {
            const QRgb expected = top.pixel(x, y);
            const QRgb got = from.pixel(x, y);
            QCOMPARE(qRed(got), qAlpha(expected));
            QCOMPARE(qGreen(got), qRed(expected));
            QCOMPARE(qBlue(got), qGreen(expected));
        }
    }
}

void GpuReaderTest::readsBgraAndZstd()
{
    QVERIFY(TestData::writeFile(path("bgra.dds"), bgraDds()));
    QFile::remove(path("bgra.png"));
    QCOMPARE(run({"pack", "-r", "bgra.dds:r", "-g", "bgra.dds:b", "-b", "bgra.dds:a", "-o", "bgra.png"}).exitCode, 0);
    // Pixel (3, 1) is the last of the 4 x 2 image. Red was taken from red (48), green from blue
    // (16) and blue from alpha (64), so reading the bytes in R, G, B, A order would swap the first
    // two.
    QCOMPARE(QImage(path("bgra.png")).pixelColor(3, 1), QColor(48, 16, 64));

    // Encoding "none" keeps every bit, so the image that went through zstd can be compared for
    // equality with one packed directly from the same sources.
    QCOMPARE(run({"pack", "-r", "r.png", "-g", "=9", "--encoding", "none", "--supercompression", "zstd", "--mips", "-o", "z.ktx2"}).exitCode, 0);
    QFile::remove(path("z.png"));
    QCOMPARE(run({"pack", "-r", "z.ktx2:r", "-g", "z.ktx2:g", "-o", "z.png"}).exitCode, 0);
    QFile::remove(path("plain.png"));
    QCOMPARE(run({"pack", "-r", "r.png", "-g", "=9", "-o", "plain.png"}).exitCode, 0);
    QCOMPARE(QImage(path("z.png")), QImage(path("plain.png")));
}

void GpuReaderTest::infoNamesContainerEncodingAndLevels()
{
    QCOMPARE(run({"pack", "-r", "r.png", "-g", "g.png", "--encoding", "bc5", "--mips", "-o", "info.ktx2"}).exitCode, 0);
    const CliRun info = run({"info", "info.ktx2"});
    QCOMPARE(info.exitCode, 0);
    // 37 x 29 halves to 18 x 14, 9 x 7, 4 x 3, 2 x 1 and 1 x 1, six levels with the top. The DDS
    // below is packed without --mips and has to read "1 level", in the singular.
    QVERIFY2(info.out.contains(QStringLiteral("KTX2, BC5, 6 levels")), qPrintable(info.out));
    QCOMPARE(run({"pack", "-r", "r.png", "--encoding", "bc7", "-o", "info.dds"}).exitCode, 0);
    const CliRun json = run({"info", "info.dds", "--json"});
    QVERIFY2(json.out.contains(QStringLiteral("\"texture\": \"DDS, BC7, 1 level\"")), qPrintable(json.out));
}

// A block-encoded texture is within a few levels of its sources, not equal to them.
void GpuReaderTest::verifyWithinTolerance()
{
    const QStringList sources = {"-r", "r.png", "-g", "g.png"};
    QCOMPARE(run(QStringList{"pack"} + sources + QStringList{"--encoding", "none", "-o", "exact.dds"}).exitCode, 0);
    QCOMPARE(run(QStringList{"verify", "exact.dds"} + sources).exitCode, 0);
    QCOMPARE(run(QStringList{"pack"} + sources + QStringList{"--encoding", "bc5", "-o", "near.dds"}).exitCode, 0);
    // The exit code is pinned to 1, the same code a refused pack gives, because scripts tell a
    // mismatch from a match by it.
    QCOMPARE(run(QStringList{"verify", "near.dds"} + sources).exitCode, 1);
    QCOMPARE(run(QStringList{"verify", "near.dds", "--tolerance", "60"} + sources).exitCode, 0);
}

void GpuReaderTest::hostileTexturesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QByteArray huge = bgraDds();
    // Only the size fields grow; the file still holds 32 bytes of pixels. The expected reason
    // names the claimed size.
    qToLittleEndian(quint32(65536), huge.data() + 12);
    qToLittleEndian(quint32(65536), huge.data() + 16);
    QTest::newRow("DDS claiming 65536 x 65536") << huge << "65536 x 65536";
    QTest::newRow("cut DDS") << bgraDds().chopped(5) << "Truncated DDS";
    QByteArray unknown = bgraDds();
    // The pixel format now announces a FourCC instead of masks. Both replacements are four bytes
    // for four, so the later fields keep their offsets.
    unknown.replace(80, 4, QByteArray::fromHex("04000000")).replace(84, 4, "RGBG");
    QTest::newRow("DDS of an unknown FourCC") << unknown << "FourCC 'RGBG'";
    QByteArray levels = bgraDds();
    // Adds the flag that makes the level count at offset 28 count. A 4 x 2 texture has at most 4 x
    // 2, 2 x 1 and 1 x 1.
    qToLittleEndian(quint32(0x2100f), levels.data() + 8);
    qToLittleEndian(quint32(1000), levels.data() + 28);
    QTest::newRow("DDS of 1000 levels") << levels << "DDS of 1000 levels, where 4 x 2 has at most 3";
    // Two levels are possible for this size but not present: 4 x 2 and 2 x 1 need 32 + 8 = 40
    // bytes, and the file holds 32.
    qToLittleEndian(quint32(2), levels.data() + 28);
    QTest::newRow("DDS of one level more than it holds") << levels << "its 2 levels of 4 x 2 need 40";
    QByteArray cube = bgraDds();
    qToLittleEndian(quint32(0xfe00), cube.data() + 112);
    QTest::newRow("DDS cube map") << cube << "a DDS cube map";
    QByteArray volume = bgraDds();
    qToLittleEndian(quint32(0x200000), volume.data() + 112);
    QTest::newRow("DDS volume") << volume << "a DDS volume texture";
    const QByteArray dds = TestData::readFile(path("chain.dds"));
    // The six BC7 levels need 1280 + 320 + 96 + 16 + 16 + 16 = 1744 bytes, so this cut reaches
    // into the top level. The next row loses one byte of the smallest level and must still be
    // refused, although the top level is whole.
    QTest::newRow("DDS with its mipmaps cut by 1000 bytes") << dds.chopped(1000) << "Truncated DDS file: its 6 levels";
    QTest::newRow("DDS cut by one byte of its last level") << dds.chopped(1) << "Truncated DDS file: its 6 levels";
    // A BC7 DDS carries a second header from byte 128. The rows overwrite its resource dimension
    // at 132, its misc flags at 136 and its array size at 140, one at a time.
    for (const auto &[at, value, reason] : std::initializer_list<std::tuple<int, quint32, const char *>>{
             {132, 4, "resource dimension 4"}, {136, 4, "a DDS cube map"}, {140, 6, "a DDS array of 6 textures"}}) {
        QByteArray dx10 = dds;
        qToLittleEndian(value, dx10.data() + at);
        QTest::addRow("DX10 %s", reason) << dx10 << reason;
    }
    // The 12-byte identifier and 92 zero bytes make 104: an 80-byte header and one 24-byte level
    // index entry. No pixel data follows.
    QByteArray ktx2 = QByteArray::fromHex("ab4b5458203230bb0d0a1a0a") + QByteArray(92, '\0');
    qToLittleEndian(quint32(37), ktx2.data() + 12);
    qToLittleEndian(quint32(65536), ktx2.data() + 20);
    qToLittleEndian(quint32(65536), ktx2.data() + 24);
    qToLittleEndian(quint64(104), ktx2.data() + 80);
    // Widening to 64 bits before multiplying matters, as 65536 * 65536 * 4 is 2^34 and overflows
    // 32 bits. The index agrees with the claimed size, leaving no inconsistency there to be
    // refused for instead.
    qToLittleEndian(quint64(65536) * 65536 * 4, ktx2.data() + 88);
    qToLittleEndian(quint64(65536) * 65536 * 4, ktx2.data() + 96);
    QTest::newRow("KTX2 claiming 65536 x 65536") << ktx2 << "65536 x 65536";
    QByteArray cutKtx2 = ktx2;
    qToLittleEndian(quint32(16), cutKtx2.data() + 20);
    qToLittleEndian(quint32(16), cutKtx2.data() + 24);
    // The size is now modest and the index consistent at 1024 bytes, but the data would start at
    // 104, exactly where the file ends.
    qToLittleEndian(quint64(16 * 16 * 4), cutKtx2.data() + 88);
    qToLittleEndian(quint64(16 * 16 * 4), cutKtx2.data() + 96);
    QTest::newRow("cut KTX2") << cutKtx2 << "Truncated KTX2";
    QByteArray basis = cutKtx2;
    qToLittleEndian(quint32(0), basis.data() + 12);
    QTest::newRow("KTX2 of an unknown vkFormat") << basis << "vkFormat 0";
    const QByteArray zstd = TestData::readFile(path("zstd.ktx2"));
    QByteArray typeSize = zstd;
    qToLittleEndian(quint32(8), typeSize.data() + 16);
    QTest::newRow("zstd KTX2 of typeSize 8 for BC4") << typeSize << "typeSize 8 where its format needs 1";
    // A mipmapped zstd KTX2 of 37 x 29 (six levels), each level's index entry at 80 + 24 * level.
    const QByteArray chain = TestData::readFile(path("chain.ktx2"));
    // Returns a patched copy and leaves chain as it is. Field 0 is the level's offset, 1 its
    // stored length and 2 its inflated length, each 8 bytes, so entry(2, 1, 0) writes at 80 + 48 +
    // 8 = 136.
    const auto entry = [&chain](int level, int field, quint64 value) {
        QByteArray changed = chain;
        qToLittleEndian(value, changed.data() + 80 + 24 * level + 8 * field);
        return changed;
    };
    QByteArray manyLevels = chain;
    qToLittleEndian(quint32(1000), manyLevels.data() + 40);
    QTest::newRow("KTX2 of 1000 levels") << manyLevels << "KTX2 of 1000 levels, where 37 x 29 has at most 6";
    QTest::newRow("KTX2 level 1 at 2^40") << entry(1, 0, quint64(1) << 40) << "Truncated KTX2 file: level 1 of 18 x 14";
    QTest::newRow("KTX2 level 2 of length 0") << entry(2, 1, 0) << "level 2 of 9 x 7 holds 0 bytes";
    // BC5 takes 16 bytes per 4 x 4 block, and 18 x 14 needs 5 x 4 = 20 blocks, hence 320 bytes.
    QTest::newRow("KTX2 level 1 inflating to other bytes") << entry(1, 2, 64) << "level 1 of 18 x 14 holds 64 bytes where it needs 320";
    QTest::newRow("KTX2 level 3 starting in the header") << entry(3, 0, 12) << "level 3 of 4 x 3 starts at 12, inside the header";
    // Level 5 is pointed at level 4's own offset, so both ranges lie inside the file and only
    // their overlap is wrong.
    const quint64 level4 = qFromLittleEndian<quint64>(chain.constData() + 80 + 24 * 4);
    QTest::newRow("KTX2 levels 4 and 5 overlapping") << entry(5, 0, level4) << "levels 4 and 5 overlap";
    QByteArray garbage = chain;
    const quint64 level3 = qFromLittleEndian<quint64>(chain.constData() + 80 + 24 * 3);
    // Overwrites the magic number that opens the zstd frame. The length is unchanged, so the index
    // stays valid and the fault appears only when the level is inflated.
    garbage.replace(qsizetype(level3), 4, "junk");
    QTest::newRow("KTX2 level 3 of garbage") << garbage << "level 3 of 4 x 3 is no zstd frame of its 16 bytes";
    // Offset 48 gives the start of the data format descriptor. Its bytes-per-plane fields begin 20
    // bytes in, after the total size and 16 bytes of block header. There are eight, one byte each,
    // and the rows change the first and the last.
    const qsizetype bytesPlanes = qFromLittleEndian<quint32>(zstd.constData() + 48) + 20;
    for (const int plane : {0, 7}) {
        QByteArray planeBytes = zstd;
        planeBytes[bytesPlanes + plane] = char(8);
        QTest::addRow("zstd KTX2 giving 8 bytes in plane %d", plane)
            << planeBytes << QStringLiteral("gives 8 bytes in plane %1").arg(plane);
    }
}

// Refused by name, whatever reads the file: a pack from it, info, and verify as a pipeline's gate.
void GpuReaderTest::hostileTexturesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // KTX2 bytes are written under the .dds name too, and their rows expect KTX2 reasons, so the
    // container has to be recognised by its content and not its suffix.
    QVERIFY(TestData::writeFile(path("hostile.dds"), bytes));
    QFile::remove(path("out.png"));
    const CliRun result = run({"pack", "-r", "hostile.dds", "-o", "out.png"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("hostile.dds")) && result.err.contains(reason), qPrintable(result.err));
    QVERIFY(!QFile::exists(path("out.png")));
    for (const QStringList &check : {QStringList{"info", "hostile.dds"}, QStringList{"verify", "hostile.dds", "-r", "r.png"}}) {
        const CliRun refused = run(check);
        QVERIFY2(refused.exitCode != 0, qPrintable(check.join(' ') + ": " + refused.out));
        // info and verify may report on either stream and with any non-zero code, so both streams
        // are searched. The pack above is held to code 1 and to standard error.
        QVERIFY2((refused.err + refused.out).contains(reason), qPrintable(check.join(' ') + ": " + refused.err + refused.out));
    }
}

// X8R8G8B8's fourth byte is padding and BC1's RGB formats' fourth index is black at alpha 1:
// read as alpha 255, as a GPU samples them, where the same bytes with alpha read as stored.
void GpuReaderTest::alphaOnlyWhereTheFormatHasIt()
{
    QByteArray padded = bgraDds();
    // Clears the alpha flag, 0x41 to 0x40, and the next line clears the alpha mask. The fourth
    // byte of each pixel is still 64, so reading it as alpha would give 64 where 255 is expected
    // below.
    qToLittleEndian(quint32(0x40), padded.data() + 80);
    qToLittleEndian(quint32(0), padded.data() + 104);
    QVERIFY(TestData::writeFile(path("x8r8g8b8.dds"), padded));
    QFile::remove(path("padding.png"));
    QCOMPARE(run({"pack", "-r", "x8r8g8b8.dds:a", "-g", "x8r8g8b8.dds:r", "-o", "padding.png"}).exitCode, 0);
    QCOMPARE(QImage(path("padding.png")).pixelColor(3, 1), QColor(255, 48, 0));

    // One BC1 block in three-colour mode (first colour not above the second), every texel index 3.
    QCOMPARE(run({"pack", "-r", "=200", "--size", "4", "--encoding", "bc1", "-o", "rgb.ktx2"}).exitCode, 0);
    QByteArray rgb = TestData::readFile(path("rgb.ktx2"));
    // Confirms that pack chose the RGB format before the block is overwritten, since the
    // comparison below depends on the two files differing in vkFormat alone.
    QCOMPARE(qFromLittleEndian<quint32>(rgb.constData() + 12), 131u); // BC1_RGB_UNORM_BLOCK
    // The eight bytes are one whole block: colours 0x0000 and 0xffff, then 32 set bits, two per
    // texel, giving index 3 for all sixteen. The offset of the block comes from the level index at
    // 80.
    rgb.replace(qsizetype(qFromLittleEndian<quint64>(rgb.constData() + 80)), 8, QByteArray::fromHex("0000ffffffffffff"));
    QVERIFY(TestData::writeFile(path("rgb.ktx2"), rgb));
    QByteArray rgba = rgb;
    qToLittleEndian(quint32(133), rgba.data() + 12); // BC1_RGBA_UNORM_BLOCK
    QVERIFY(TestData::writeFile(path("rgba.ktx2"), rgba));
    for (const char *name : {"rgba", "rgb"}) {
        QFile::remove(path("alpha.png"));
        QCOMPARE(run({"pack", "-r", QStringLiteral("%1.ktx2:a").arg(name), "-g", QStringLiteral("%1.ktx2:g").arg(name),
                      "-o", "alpha.png"}).exitCode, 0);
        // Red holds the alpha that was read, 255 for the RGB format and 0 for the RGBA one. Green
        // is 0 in both, since index 3 is black either way.
        QCOMPARE(QImage(path("alpha.png")).pixelColor(2, 3), QColor(name == QLatin1String("rgb") ? 255 : 0, 0, 0));
    }
}

// A zstd level is held beside what it inflates to, and that beside the decoded image: the
// budget counts them together, so a small file that inflates to much is refused in time.
void GpuReaderTest::budgetCountsWhatTheReaderHolds()
{
    // Constant channels compress to almost nothing, while 2048 x 2048 x 4 bytes inflate to 16 MB.
    // The size check below keeps the file under 64 KB, so its own bytes cannot account for the
    // refusal.
    QCOMPARE(run({"pack", "-r", "=7", "-a", "=9", "--alpha", "--size", "2048", "--encoding", "none",
                  "--supercompression", "zstd", "-o", "flat.ktx2"}).exitCode, 0);
    QVERIFY(QFileInfo(path("flat.ktx2")).size() < 64 * 1024);
    // 16 MB inflated, then 16 MB decoded beside it.
    const CliRun refused = run({"info", "flat.ktx2", "--max-memory", "24"});
    QVERIFY2(refused.exitCode != 0 && refused.err.contains(QStringLiteral("flat.ktx2")), qPrintable(refused.err));
    const CliRun read = run({"info", "flat.ktx2", "--max-memory", "64"});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
}

// Provides main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(GpuReaderTest)
#include "tst_gpureader.moc"
