#include "CliProcess.h"
#include "GpuTextureParser.h"
#include "imageio/ImageFormatPlugins.h"
#include "TestData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// .dds and .ktx2 textures as sources, through the real command line: packing from them
// takes what the tests' own decoder reads from their top level; info names them; verify
// compares them; hostile headers and cut files are refused with their names.
class GpuReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void packsFromTheTopLevel_data();
    void packsFromTheTopLevel();
    void readsBgraAndZstd();
    void infoNamesContainerEncodingAndLevels();
    void verifyWithinTolerance();
    void hostileTexturesAreRefused_data();
    void hostileTexturesAreRefused();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    CliRun run(const QStringList &arguments) const { return CliProcess::run(arguments, m_dir.path(), {}, 120000); }

    QTemporaryDir m_dir;
};

namespace {

// A 4 x 2 DDS of 8-bit pixels in B, G, R, A order (the common A8R8G8B8 layout).
QByteArray bgraDds()
{
    QByteArray header(128, '\0');
    header.replace(0, 4, "DDS ");
    const auto put = [&header](int at, quint32 value) { qToLittleEndian(value, header.data() + at); };
    put(4, 124);
    put(8, 0x100f);
    put(12, 2);
    put(16, 4);
    put(20, 16);
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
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
    const QSize size(37, 29);
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 1).save(path("r.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 2).save(path("g.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 3).save(path("b.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 4).save(path("a.png")));
    const CliRun zstd = run({"pack", "-r", "r.png", "--encoding", "bc4", "--supercompression", "zstd", "-o", "zstd.ktx2"});
    QVERIFY2(zstd.exitCode == 0, qPrintable(zstd.err));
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
    QStringList sources = {"-r", "r.png"};
    if (encoding != QLatin1String("bc4"))
        sources << "-g" << "g.png";
    if (encoding != QLatin1String("bc4") && encoding != QLatin1String("bc5"))
        sources << "-b" << "b.png" << "-a" << "a.png" << "--alpha";
    QFile::remove(path(output));
    QCOMPARE(run(QStringList{"pack"} + sources + QStringList{"--encoding", encoding, "--mips", "-o", output}).exitCode, 0);
    const ParsedTexture texture = GpuTextureParser::parse(TestData::readFile(path(output)));
    QVERIFY2(texture.ok(), qPrintable(texture.error));
    const QImage top = GpuTextureParser::decode(texture, 0);
    QFile::remove(path("from.png"));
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
    QCOMPARE(QImage(path("bgra.png")).pixelColor(3, 1), QColor(48, 16, 64));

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
    QCOMPARE(run(QStringList{"verify", "near.dds"} + sources).exitCode, 1);
    QCOMPARE(run(QStringList{"verify", "near.dds", "--tolerance", "60"} + sources).exitCode, 0);
}

void GpuReaderTest::hostileTexturesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QByteArray huge = bgraDds();
    qToLittleEndian(quint32(65536), huge.data() + 12);
    qToLittleEndian(quint32(65536), huge.data() + 16);
    QTest::newRow("DDS claiming 65536 x 65536") << huge << "65536 x 65536";
    QTest::newRow("cut DDS") << bgraDds().chopped(5) << "Truncated DDS";
    QByteArray unknown = bgraDds();
    unknown.replace(80, 4, QByteArray::fromHex("04000000")).replace(84, 4, "DXT3");
    QTest::newRow("DDS of an unknown FourCC") << unknown << "FourCC";
    QByteArray ktx2 = QByteArray::fromHex("ab4b5458203230bb0d0a1a0a") + QByteArray(92, '\0');
    qToLittleEndian(quint32(37), ktx2.data() + 12);
    qToLittleEndian(quint32(65536), ktx2.data() + 20);
    qToLittleEndian(quint32(65536), ktx2.data() + 24);
    qToLittleEndian(quint64(104), ktx2.data() + 80);
    qToLittleEndian(quint64(65536) * 65536 * 4, ktx2.data() + 88);
    qToLittleEndian(quint64(65536) * 65536 * 4, ktx2.data() + 96);
    QTest::newRow("KTX2 claiming 65536 x 65536") << ktx2 << "65536 x 65536";
    QByteArray cutKtx2 = ktx2;
    qToLittleEndian(quint32(16), cutKtx2.data() + 20);
    qToLittleEndian(quint32(16), cutKtx2.data() + 24);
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
    const qsizetype bytesPlanes = qFromLittleEndian<quint32>(zstd.constData() + 48) + 20;
    for (const int plane : {0, 7}) {
        QByteArray planeBytes = zstd;
        planeBytes[bytesPlanes + plane] = char(8);
        QTest::addRow("zstd KTX2 giving 8 bytes in plane %d", plane)
            << planeBytes << QStringLiteral("gives 8 bytes in plane %1").arg(plane);
    }
}

void GpuReaderTest::hostileTexturesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QVERIFY(TestData::writeFile(path("hostile.dds"), bytes));
    QFile::remove(path("out.png"));
    const CliRun result = run({"pack", "-r", "hostile.dds", "-o", "out.png"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("hostile.dds")) && result.err.contains(reason), qPrintable(result.err));
    QVERIFY(!QFile::exists(path("out.png")));
}

QTEST_GUILESS_MAIN(GpuReaderTest)
#include "tst_gpureader.moc"
