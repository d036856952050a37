#include "CliProcess.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/PngWriter.h"
#include "TestData.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address space a hostile run gets: enough for the program, far too little for what the
// inputs claim. The sanitizers reserve terabytes of address space, so there the runs go
// without the limit (their messages and files are still checked).
QStringList memoryLimit(int megabytes)
{
#ifdef VANTREL_SANITIZED
    Q_UNUSED(megabytes);
    return {};
#else
    return {QStringLiteral("prlimit"), QStringLiteral("--as=%1").arg(qint64(megabytes) * 1024 * 1024)};
#endif
}

bool writePng(const QString &path, const QImage &image)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && PngWriter::write(&file, image, PngWriter::Compression::Fast);
}

// The smallest GIF there is, one pixel; its logical screen may claim more.
QByteArray gif(quint16 width, quint16 height)
{
    QByteArray bytes = QByteArray::fromHex("474946383961010001008000 00ffffff000000 21f90401000000 00"
                                           "2c00000000010001000002024401 003b");
    qToLittleEndian(width, bytes.data() + 6);
    qToLittleEndian(height, bytes.data() + 8);
    return bytes;
}

// A small tmpfs at `path` for as long as it lives, where mounting is allowed.
class SmallFilesystem
{
public:
    SmallFilesystem(const QString &path, int kilobytes) : m_path(path)
    {
        QDir().mkpath(path);
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), path})
            == 0;
    }
    ~SmallFilesystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace

class HostileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refusedWithItsReason_data();
    void refusedWithItsReason();
    void linkToARegularFileKeepsTheLink();
    void manySetsUnderAMemoryLimit();
    void batchCollisionsThroughLinks();
    void splitOnAFullFilesystemKeepsTheOldSet();
    void bmpWithAlphaReadsBackWithAlpha();
    void tgaNamedFileHoldingPng();
    void writerReasons();
    void writableFileInReadOnlyFolder();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Files the runs must leave as they were.
    void writeOld(const QStringList &names);
    void checkOldAndNoTemporaries(const QStringList &names);

    QScopedPointer<QTemporaryDir> m_dir;
};

void HostileTest::initTestCase()
{
    ImageFormatPlugins::ensureRegistered();
}

void HostileTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(writePng(path("a.png"), TestData::noise(QSize(64, 64), QImage::Format_ARGB32, 1)));
    QVERIFY(writePng(path("b.png"), TestData::noise(QSize(64, 64), QImage::Format_Grayscale8, 2)));
}

void HostileTest::writeOld(const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(TestData::writeFile(path(name), "old " + name.toUtf8()));
}

void HostileTest::checkOldAndNoTemporaries(const QStringList &names)
{
    for (const QString &name : names)
        QCOMPARE(TestData::readFile(path(name)), "old " + name.toUtf8());
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : left)
        QVERIFY2(!name.contains(QRegularExpression(QStringLiteral("\\.[A-Za-z0-9]{6}$"))), qPrintable(name));
}

void HostileTest::refusedWithItsReason_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("limitMB");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    const QString notRegular = QStringLiteral(
        "vantrel-cli: '%1': could not be written: '%1' is not a regular file; only regular files are replaced\n");
    QTest::newRow("FIFO as output") << "fifo" << QStringList{"pack", "-r", "a.png", "-o", "fifo.png"} << 0 << 1
                                    << notRegular.arg("fifo.png");
    QTest::newRow("link to a FIFO as output")
        << "fifo" << QStringList{"pack", "-r", "a.png", "-o", "fifo-link.png"} << 0 << 1
        << notRegular.arg("fifo-link.png");
    QTest::newRow("1 x 1000000 and 1000000 x 1")
        << "thin" << QStringList{"pack", "-r", "tall.png", "-g", "wide.png", "-o", "out.png"} << 512 << 1
        << "vantrel-cli: 'tall.png' (1 x 1000000), 'wide.png' (1000000 x 1) make a 1000000 x 1000000 texture, "
           "over the largest of 16384 x 16384; give --size\n";
    QTest::newRow("sources implying 20000 x 20000")
        << "20000" << QStringList{"pack", "-r", "long.png", "-g", "high.png", "-o", "out.png"} << 512 << 1
        << "vantrel-cli: 'high.png' (16 x 20000), 'long.png' (20000 x 16) make a 20000 x 20000 texture, "
           "over the largest of 16384 x 16384; give --size\n";
    QTest::newRow("small PNG claiming 100000 x 100000")
        << "claims" << QStringList{"pack", "-r", "huge.png", "--size", "64", "-o", "out.png", "--max-memory", "1000"}
        << 512 << 1
        << "vantrel-cli: not enough memory for a 64 x 64 texture: it needs 38148 MB, more than the memory budget "
           "of 1000 MB (see --max-memory)\n";
    QTest::newRow("small GIF claiming 65535 x 65535")
        << "claims" << QStringList{"pack", "-r", "huge.gif", "--size", "64", "-o", "out.png", "--max-memory", "1000"}
        << 512 << 1
        << "vantrel-cli: not enough memory for a 64 x 64 texture: it needs 16384 MB, more than the memory budget "
           "of 1000 MB (see --max-memory)\n";
    QTest::newRow("pack over the budget") << "" << QStringList{"pack", "-r", "a.png", "--size", "16384", "--alpha",
                                                               "-o", "out.png", "--max-memory", "2000"}
                                          << 0 << 1
                                          << "vantrel-cli: not enough memory for a 16384 x 16384 texture: it needs "
                                             "2305 MB, more than the memory budget of 2000 MB (see --max-memory)\n";
    QTest::newRow("truncated JPEG") << "truncated" << QStringList{"pack", "-r", "cut.jpg", "-o", "out.png"} << 0 << 1
                                    << "vantrel-cli: 'cut.jpg': not an image Vantrel can read: Corrupt JPEG data: "
                                       "premature end of data segment\n";
    QTest::newRow("truncated BMP") << "truncated" << QStringList{"pack", "-r", "cut.bmp", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.bmp': not an image Vantrel can read: Truncated BMP file: "
                                      "6171 of 12342 bytes\n";
    QTest::newRow("truncated GIF") << "truncated" << QStringList{"pack", "-r", "cut.gif", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.gif': not an image Vantrel can read: Truncated GIF file: "
                                      "no trailer\n";
    QTest::newRow("truncated PNG") << "truncated" << QStringList{"pack", "-r", "cut.png", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.png': not an image Vantrel can read: Truncated PNG file: "
                                      "no end chunk\n";
    QTest::newRow("bad --max-memory") << "" << QStringList{"pack", "-r", "a.png", "-o", "out.png", "--max-memory", "0"}
                                      << 0 << 2
                                      << "vantrel-cli: --max-memory: '0' is not a number of megabytes from 1 to "
                                         "1073741824\nTry 'vantrel-cli --help' for more information.\n";
}

void HostileTest::refusedWithItsReason()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, limitMB);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    if (setup == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(qPrintable(path("fifo.png")), 0600), 0);
        QVERIFY(QFile::link(path("fifo.png"), path("fifo-link.png")));
    } else if (setup == QLatin1String("thin")) {
        QVERIFY(writePng(path("tall.png"), QImage(1, 1000000, QImage::Format_Grayscale8)));
        QVERIFY(writePng(path("wide.png"), QImage(1000000, 1, QImage::Format_Grayscale8)));
    } else if (setup == QLatin1String("20000")) {
        QVERIFY(writePng(path("long.png"), QImage(20000, 16, QImage::Format_Grayscale8)));
        QVERIFY(writePng(path("high.png"), QImage(16, 20000, QImage::Format_Grayscale8)));
    } else if (setup == QLatin1String("claims")) {
        QVERIFY(TestData::writeFile(path("huge.png"), TestData::pngClaiming(QSize(100000, 100000))));
        QVERIFY(TestData::writeFile(path("huge.gif"), gif(65535, 65535)));
    } else if (setup == QLatin1String("truncated")) {
        const QImage image = TestData::noise(QSize(64, 64), QImage::Format_RGB32, 3);
        QVERIFY(image.save(path("whole.jpg"), "JPG"));
        QVERIFY(image.convertToFormat(QImage::Format_RGB888).save(path("whole.bmp"), "BMP"));
        QVERIFY(writePng(path("whole.png"), image));
        for (const char *suffix : {"jpg", "bmp", "png"}) {
            const QByteArray whole = TestData::readFile(path(QStringLiteral("whole.") + suffix));
            QVERIFY(TestData::writeFile(path(QStringLiteral("cut.") + suffix), whole.left(whole.size() / 2)));
        }
        QVERIFY(TestData::writeFile(path("cut.gif"), gif(1, 1).chopped(1)));
    }
    writeOld({"out.png"});

    const CliRun run = CliProcess::run(arguments, m_dir->path(), limitMB ? memoryLimit(limitMB) : QStringList());
    QCOMPARE(run.err, error);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.out.isEmpty());
    checkOldAndNoTemporaries({"out.png"});
    if (setup == QLatin1String("fifo")) {
        struct stat info = {};
        QCOMPARE(stat(qPrintable(path("fifo.png")), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QVERIFY(QFileInfo(path("fifo-link.png")).isSymLink());
    }
}

void HostileTest::linkToARegularFileKeepsTheLink()
{
    writeOld({"target.png"});
    QVERIFY(QFile::link(path("target.png"), path("link.png")));
    const CliRun run = CliProcess::run({"pack", "-r", "a.png", "-o", "link.png"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(path("link.png")).isSymLink());
    QCOMPARE(QImage(path("target.png")).size(), QSize(64, 64));
}

// Many large sets at once under a memory limit: the batch admits only what fits its budget,
// whatever --jobs says, and every set is packed.
void HostileTest::manySetsUnderAMemoryLimit()
{
    for (int i = 0; i < 4; ++i)
        QVERIFY(writePng(path(QStringLiteral("big%1.png").arg(i)),
                         TestData::noise(QSize(2048, 2048), QImage::Format_Grayscale8, 10 + i)));
    QByteArray manifest = "out,r,g,b,a,alpha,invert,size\n";
    for (int i = 0; i < 12; ++i)
        manifest += "set" + QByteArray::number(i) + ".png,big0.png,big1.png,big2.png,big3.png,yes,,\n";
    QVERIFY(TestData::writeFile(path("sets.csv"), manifest));
    const CliRun run = CliProcess::run({"batch", "sets.csv", "--jobs", "64"}, m_dir->path(), memoryLimit(1536));
    QCOMPARE(run.err, QStringLiteral("12 packed, 0 failed\n"));
    QCOMPARE(run.exitCode, 0);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(QImage(path(QStringLiteral("set%1.png").arg(i))).size(), QSize(2048, 2048));
}

void HostileTest::batchCollisionsThroughLinks()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("real")));
    QVERIFY(QFile::link(path("real"), path("alias")));
    QVERIFY(TestData::writeFile(path("sets.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                  "real/x.png,a.png,,,,,,\n"
                                                  "alias/x.png,b.png,,,,,,\n"
                                                  "y.png,real/x.png,,,,,,\n"
                                                  "alias/../z.png,a.png,,,,,,\n"));
    const CliRun run = CliProcess::run({"batch", "sets.csv", "--jobs", "2"}, m_dir->path());
    QCOMPARE(run.err, QStringLiteral("2 packed, 2 failed\n"
                                     "line 3 (%1): '%1': already the output of line 2\n"
                                     "line 4 (%2): '%3': reads the output of line 2, which may not be written yet\n")
                          .arg(path("alias/x.png"), path("y.png"), path("real/x.png")));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(QFileInfo::exists(path("z.png")));
    QVERIFY(QFileInfo::exists(path("real/x.png")));
    QVERIFY(!QFileInfo::exists(path("y.png")));
}

void HostileTest::splitOnAFullFilesystemKeepsTheOldSet()
{
    // Noise does not compress: each plane takes about 1 MB, so the first fits and the
    // second does not.
    QVERIFY(writePng(path("packed.png"), TestData::noise(QSize(1024, 1024), QImage::Format_ARGB32, 5)));
    const SmallFilesystem full(path("full"), 1600);
    if (!full.mounted())
        QSKIP("mounting a small tmpfs is not allowed here");
    writeOld({"full/set_r.png", "full/set_g.png", "full/set_b.png"});
    const CliRun run = CliProcess::run({"split", "packed.png", "-o", "full/set"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.endsWith(QStringLiteral(": could not be written: No space left on device\n")), qPrintable(run.err));
    QCOMPARE(run.err.count('\n'), 1);
    for (const char *name : {"full/set_r.png", "full/set_g.png", "full/set_b.png"})
        QCOMPARE(TestData::readFile(path(QString::fromLatin1(name))), QByteArray("old ") + name);
    QCOMPARE(QDir(path("full")).entryList(QDir::Files | QDir::Hidden),
             QStringList({"set_b.png", "set_g.png", "set_r.png"}));
}

void HostileTest::bmpWithAlphaReadsBackWithAlpha()
{
    const CliRun bmp = CliProcess::run({"pack", "-r", "a.png", "-a", "b.png", "--alpha", "-o", "out.bmp"}, m_dir->path());
    const CliRun png = CliProcess::run({"pack", "-r", "a.png", "-a", "b.png", "--alpha", "-o", "out.png"}, m_dir->path());
    QCOMPARE(bmp.exitCode, 0);
    QCOMPARE(png.exitCode, 0);
    const QImage read = QImage(path("out.bmp"));
    QVERIFY(read.hasAlphaChannel());
    QCOMPARE(read.convertToFormat(QImage::Format_RGBA8888), QImage(path("out.png")).convertToFormat(QImage::Format_RGBA8888));
    const QByteArray bytes = TestData::readFile(path("out.bmp"));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 14), 124u); // BITMAPV5HEADER
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(32));
    // Without alpha a BMP stays 24-bit.
    QCOMPARE(CliProcess::run({"pack", "-r", "a.png", "-o", "rgb.bmp"}, m_dir->path()).exitCode, 0);
    QCOMPARE(qFromLittleEndian<quint16>(TestData::readFile(path("rgb.bmp")).constData() + 28), quint16(24));
}

void HostileTest::tgaNamedFileHoldingPng()
{
    QVERIFY(QFile::copy(path("a.png"), path("disguised.tga")));
    QCOMPARE(CliProcess::run({"pack", "-r", "disguised.tga", "-o", "from-tga.png"}, m_dir->path()).exitCode, 0);
    QCOMPARE(CliProcess::run({"pack", "-r", "a.png", "-o", "from-png.png"}, m_dir->path()).exitCode, 0);
    QCOMPARE(TestData::readFile(path("from-tga.png")), TestData::readFile(path("from-png.png")));
}

void HostileTest::writerReasons()
{
    QCOMPARE(ImageFileWriter::write(path("wide.tga"), QImage(70000, 1, QImage::Format_RGB888)).reason(),
             QStringLiteral("TGA cannot hold a width or height over 65535"));

    const QString longName = path(QString(250, QLatin1Char('n')) + QStringLiteral(".png"));
    const QImage small = TestData::noise(QSize(4, 4), QImage::Format_RGB888, 1);
    QVERIFY(ImageFileWriter::write(longName, small));
    QCOMPARE(ImageFileWriter::write(longName, small).reason(), QStringLiteral("File name too long"));

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.png")));
    QCOMPARE(ImageFileWriter::write(path("folder.png"), small).reason(), QStringLiteral("'%1' is not a regular file; only regular files are replaced").arg(path("folder.png")));
    QVERIFY(QFileInfo(path("folder.png")).isDir());
}

// A file its user may write in a folder where they may not create one: no temporary file can
// be made beside it, so it is written in place. Run as "nobody" where the tests run as root,
// whom no folder refuses.
void HostileTest::writableFileInReadOnlyFolder()
{
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    writeOld({"locked/out.png"});
    QStringList asUser;
    if (geteuid() == 0) {
        asUser = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        QVERIFY(chown(qPrintable(path("locked/out.png")), 65534, 65534) == 0);
        QVERIFY(QFile::setPermissions(path("a.png"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        if (CliProcess::run({"--version"}, m_dir->path(), asUser).exitCode != 0)
            QSKIP("the program cannot be run as user nobody here");
    } else {
        QVERIFY(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner));
    }
    const CliRun run = CliProcess::run({"pack", "-r", path("a.png"), "-o", path("locked/out.png")}, m_dir->path(), asUser);
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QImage(path("locked/out.png")).size(), QSize(64, 64));
    QCOMPARE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList({"out.png"}));
}

QTEST_GUILESS_MAIN(HostileTest)
#include "tst_hostile.moc"
