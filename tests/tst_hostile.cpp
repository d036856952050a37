/*
 * Runs the real command-line program on hostile files, names, arguments and surroundings, and
 * compares its exit code, its words and the files it leaves. A data row names a setup, which the
 * test turns into files before it records their state, runs the program and compares again, so
 * anything changed beyond the expected files fails. Each row starts in a fresh folder holding
 * a.png and b.png. Helper objects provide a tiny disk or a memory cgroup for one test, and tests
 * skip where the machine does not allow them. A few tests call the image writer directly instead.
 */
#include "CliProcess.h"
#include "Samples16.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/PngWriter.h"
#include "TestData.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only if the file opened and the writer succeeded; the QFile closes and flushes as it goes
// out of scope. Fast compression keeps the large test images cheap to make.
bool writePng(const QString &path, const QImage &image)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && PngWriter::write(&file, image, PngWriter::Compression::Fast);
}

// The smallest GIF there is, one pixel; its logical screen may claim more.
QByteArray gif(quint16 width, quint16 height)
{
    // fromHex() skips the blanks, which only group the parts. The last byte, 3b, is the trailer
    // that the truncated case cuts off.
    QByteArray bytes = QByteArray::fromHex("474946383961010001008000 00ffffff000000 21f90401000000 00"
                                           "2c00000000010001000002024401 003b");
    // Bytes 6 to 9 are the logical screen's width and height. The image descriptor further on
    // still says 1 x 1, so a file of a few dozen bytes can claim 65535 x 65535.
    qToLittleEndian(width, bytes.data() + 6);
    qToLittleEndian(height, bytes.data() + 8);
    return bytes;
}

// A small tmpfs at `path` for as long as it lives, where mounting is allowed.
class SmallFilesystem
{
public:
    // The mount point has to exist first. Callers must ask mounted() and skip the test when it is
    // false, or they would write to the ordinary disk and find it not full.
    SmallFilesystem(const QString &path, int kilobytes) : m_path(path)
    {
        QDir().mkpath(path);
        // execute() gives a non-zero value both when mount refuses, as for an ordinary user, and
        // when there is no such program, so either case counts as not mounted.
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), path})
            == 0;
    }
    ~SmallFilesystem()
    {
        // Unmounts only what was mounted here. As a local of the test, the object goes before the
        // next init() removes the folder it is mounted in.
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

// A memory cgroup below the one the test runs in, limited to `megabytes`, for as long as it
// lives, where this machine lets the test make one (v1 or v2).
class MemoryCgroup
{
public:
    // Walks the lines of /proc/self/cgroup, which read id:controllers:path, until one of them
    // gives a folder that can be made and limited. If none does, m_folder stays empty and made()
    // is false.
    explicit MemoryCgroup(qint64 megabytes)
    {
        QFile groups(QStringLiteral("/proc/self/cgroup"));
        if (!groups.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : groups.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() < 3)
                continue;
            // A v2 line looks like "0::/some/path", with no controllers named. A v1 line counts
            // only if memory is among its controllers, as in "5:memory:/some/path".
            const bool unified = fields[0] == "0" && fields[1].isEmpty();
            if (!unified && !fields[1].split(',').contains("memory"))
                continue;
            // Version 1 has a tree of its own for memory. Where both versions are mounted
            // together, the v2 tree sits under "unified"; otherwise it is /sys/fs/cgroup itself.
            const QString root = !unified ? QStringLiteral("/sys/fs/cgroup/memory")
                                 : QFile::exists(QStringLiteral("/sys/fs/cgroup/unified/cgroup.controllers"))
                                     ? QStringLiteral("/sys/fs/cgroup/unified")
                                     : QStringLiteral("/sys/fs/cgroup");
            // The path may itself hold colons, so the fields from the third on are joined again.
            // The process id keeps two test runs at the same time from sharing a group.
            const QString folder = root + QString::fromUtf8(fields.mid(2).join(':'))
                                   + QStringLiteral("/vantrel-test-%1").arg(QCoreApplication::applicationPid());
            const QString limit = folder + (unified ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes"));
            // Both steps must succeed, since a folder without a limit would test nothing: 300
            // megabytes are written as 314572800. When the limit cannot be written, the folder is
            // removed and the next line is tried.
            if (QDir().mkdir(folder) && TestData::writeFile(limit, QByteArray::number(megabytes * 1024 * 1024))) {
                m_folder = folder;
                return;
            }
            QDir().rmdir(folder);
        }
    }
    // A cgroup can be removed only once no process is left in it, so the object must outlive the
    // run that it limits.
    ~MemoryCgroup()
    {
        if (!m_folder.isEmpty())
            QDir().rmdir(m_folder);
    }
    bool made() const { return !m_folder.isEmpty(); }
    // Runs the command it is put before in the cgroup.
    QStringList wrapper() const
    {
        // The shell enters its own process id in the group and then becomes the program through
        // exec, which keeps that id, so the limit holds from the program's first instruction. The
        // last "sh" fills $0; the command put after the wrapper arrives as "$@". If the move
        // fails, && keeps the program from running without the limit.
        return {QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("echo $$ > '%1/cgroup.procs' && exec \"$@\"").arg(m_folder), QStringLiteral("sh")};
    }

private:
    QString m_folder;
};

// An icon file whose one directory entry claims `claimed` (0 meaning 256) and holds `image`.
QByteArray ico(int claimed, const QByteArray &image)
{
    // Six bytes of header (type 1, one image), then one directory entry of 16 bytes, then the
    // image itself.
    QByteArray bytes = QByteArray::fromHex("000001000100") + QByteArray(16, '\0') + image;
    // Width and height take one byte each, so the entry can say something quite different from the
    // picture it points to.
    bytes[6] = char(claimed);
    bytes[7] = char(claimed);
    qToLittleEndian(quint16(1), bytes.data() + 10);
    qToLittleEndian(quint16(32), bytes.data() + 12);
    // The entry's last two fields are the image's length and its offset, 22 = 6 + 16, right behind
    // the directory.
    qToLittleEndian(quint32(image.size()), bytes.data() + 14);
    qToLittleEndian(quint32(22), bytes.data() + 18);
    return bytes;
}

// An ICNS file with one element of `type` holding `image`.
QByteArray icns(const QByteArray &type, const QByteArray &image)
{
    // `type` must be four bytes long. Both lengths are big-endian and count their own 8-byte
    // headers: an image of 100 bytes gives an element of 108 and a file of 116.
    QByteArray element = type + QByteArray(4, '\0') + image;
    qToBigEndian(quint32(element.size()), element.data() + 4);
    QByteArray bytes = "icns" + QByteArray(4, '\0') + element;
    qToBigEndian(quint32(bytes.size()), bytes.data() + 4);
    return bytes;
}

// A preset file taking roughness in red, with `name` and, if given, `suffix`.
QByteArray presetNamed(const QByteArray &name, const QByteArray &suffix = QByteArray())
{
    // The texts go into the JSON as they are, without escaping. A caller who wants a newline in
    // the name passes a backslash and an n, which the JSON parser then turns into one.
    return "{\"name\": \"" + name + "\", " + (suffix.isEmpty() ? QByteArray() : "\"suffix\": \"" + suffix + "\", ")
        + "\"channels\": {\"r\": {\"role\": \"roughness\"}, \"g\": {\"default\": 0}, \"b\": {\"default\": 0}}}";
}

// One row of 8-bit gray and alpha pairs, as a PNG of that colour type (no writer here makes one).
QByteArray grayAndAlphaPng(const QByteArray &pairs)
{
    // The width is half the byte count, as a pixel is one gray and one alpha byte; the height is
    // 1. Byte 8 is the depth and byte 9 the colour type, 4 for gray with alpha.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(pairs.size() / 2), header.data());
    qToBigEndian(quint32(1), header.data() + 4);
    header[8] = 8;
    header[9] = 4;
    // qCompress() puts four bytes of length before its zlib stream, which PNG does not have, so
    // they are dropped. The zero byte ahead of the pairs is the row's filter type, none.
    const QByteArray zlibStream = qCompress(QByteArray(1, '\0') + pairs).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + TestData::pngChunk("IHDR", header) + TestData::pngChunk("IDAT", zlibStream)
        + TestData::pngChunk("IEND", QByteArray());
}

// Takes the name as bytes and uses the system's calls, because a QString cannot carry a byte that
// is invalid in the system's encoding.
bool makeFileWithRawName(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands before `written` so that an opened file is closed even after a short write; a
    // failing close counts as a failure too.
    return fd >= 0 && ::close(fd) == 0 && written;
}
} // namespace

// The slots build their own surroundings on top of init(), and the private helpers hold the steps
// that several of them share. The helpers without a result use QVERIFY, which on failure leaves
// the helper but not the slot that called it.
class HostileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedWithItsReason_data();
    void refusedWithItsReason();
    void linkToARegularFileKeepsTheLink();
    void manySetsUnderAMemoryLimit();
    void batchCollisionsThroughLinks();
    void splitOnAFullFilesystemKeepsTheOldSet();
    void budgetFollowsTheCgroupLimit();
    void fullDiskNamesTheCauseInEveryFormat_data();
    void fullDiskNamesTheCauseInEveryFormat();
    void bmpWithAlphaReadsBackWithAlpha();
    void tgaNamedFileHoldingPng();
    void writerReasons();
    void writableFileInReadOnlyFolder();
    void nothingOursIsOverwritten_data();
    void nothingOursIsOverwritten();
    void inPlaceWriteOnAFullDiskKeepsTheOldFile();
    void splitInAReadOnlyFolderIsAllOrNone();
    void commandLineTraps_data();
    void commandLineTraps();
    void brokenProgressPipeEndsProgressOnly();
    void sparseMapIsRefusedBeforeItIsHashed();
    void progressLineRedrawsOnATerminal();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Files the runs must leave as they were.
    void writeOld(const QStringList &names);
    // Looks for leftover temporary files only in the top folder; tests that write into a subfolder
    // list that one themselves.
    void checkOldAndNoTemporaries(const QStringList &names);
    // Makes the files a row's setup name stands for. A name it does not know, such as the empty
    // one or "raw-output", adds nothing to a.png and b.png.
    void prepare(const QString &setup);
    // Lets the runs write `folder`'s files but create none in it: as user "nobody" where the
    // tests run as root. The wrapper that runs the program so; false if that cannot be done.
    bool lockFolder(const QString &folder, const QStringList &files, QStringList *wrapper);

    // Replaced by init(), which also deletes the folder of the row before, so nothing must still
    // be mounted or locked in it by then.
    QScopedPointer<QTemporaryDir> m_dir;
};

void HostileTest::initTestCase()
{
    // The tests save and read pictures through QImage themselves, so the formats have to be there
    // in this process too, not just in the program it runs.
    ImageFormatPlugins::ensureRegistered();
}

void HostileTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // a.png is colour with alpha and b.png is gray, both 64 x 64; the size checks further down
    // rest on that.
    QVERIFY(writePng(path("a.png"), TestData::noise(QSize(64, 64), QImage::Format_ARGB32, 1)));
    QVERIFY(writePng(path("b.png"), TestData::noise(QSize(64, 64), QImage::Format_Grayscale8, 2)));
}

// A name the toolkit cannot spell is removed by its bytes.
void HostileTest::cleanup()
{
    ::unlink((QFile::encodeName(path("bytes")) + "/rock\xff_ao.png").constData());
}

void HostileTest::writeOld(const QStringList &names)
{
    // The content names its own file, "old out.png" for out.png, so a check also notices when two
    // files have changed places.
    for (const QString &name : names)
        QVERIFY(TestData::writeFile(path(name), "old " + name.toUtf8()));
}

void HostileTest::checkOldAndNoTemporaries(const QStringList &names)
{
    for (const QString &name : names)
        QCOMPARE(TestData::readFile(path(name)), "old " + name.toUtf8());
    // Hidden files are listed because a temporary file may be one, and System adds FIFOs and
    // dangling links.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // A temporary name ends in a dot and six letters or digits: "out.png.Ab12Cd" is caught, while
    // "out.png" has only three characters after its last dot.
    for (const QString &name : left)
        QVERIFY2(!name.contains(QRegularExpression(QStringLiteral("\\.[A-Za-z0-9]{6}$"))), qPrintable(name));
}

void HostileTest::refusedWithItsReason_data()
{
    // A limitMB of 0 runs the program without a limit. Exit code 1 stands for a run that failed,
    // and 2 for a command line that was refused.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("limitMB");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // The message holds %1 twice, and one arg() fills both places.
    const QString notRegular = QStringLiteral(
        "vantrel-cli: '%1': could not be written: '%1' is not a regular file; only regular files are replaced\n");
    QTest::newRow("FIFO as output") << "fifo" << QStringList{"pack", "-r", "a.png", "-o", "fifo.png"} << 0 << 1
                                    << notRegular.arg("fifo.png");
    QTest::newRow("link to a FIFO as output")
        << "fifo" << QStringList{"pack", "-r", "a.png", "-o", "fifo-link.png"} << 0 << 1
        << notRegular.arg("fifo-link.png");
    // The output takes the greatest width and the greatest height of its sources, so two thin
    // files of a million pixels each ask for 1000000 x 1000000. The refusal must come from the
    // sizes alone: the 512 MB limit leaves no room for trying.
    QTest::newRow("1 x 1000000 and 1000000 x 1")
        << "thin" << QStringList{"pack", "-r", "tall.png", "-g", "wide.png", "-o", "out.png"} << 512 << 1
        << "vantrel-cli: 'tall.png' (1 x 1000000), 'wide.png' (1000000 x 1) make a 1000000 x 1000000 texture, "
           "over the largest of 16384 x 16384; give --size\n";
    QTest::newRow("sources implying 20000 x 20000")
        << "20000" << QStringList{"pack", "-r", "long.png", "-g", "high.png", "-o", "out.png"} << 512 << 1
        << "vantrel-cli: 'high.png' (16 x 20000), 'long.png' (20000 x 16) make a 20000 x 20000 texture, "
           "over the largest of 16384 x 16384; give --size\n";
    // At four bytes a pixel the claimed picture is 40000000000 bytes, about 38147 MB. The need
    // therefore comes from the claim in the header and not from the tiny file or the 64 x 64
    // output.
    QTest::newRow("small PNG claiming 100000 x 100000")
        << "claims" << QStringList{"pack", "-r", "huge.png", "--size", "64", "-o", "out.png", "--max-memory", "1000"}
        << 512 << 1
        << "vantrel-cli: not enough memory for a 64 x 64 texture: it needs 38148 MB, more than the memory budget "
           "of 1000 MB (see --max-memory)\n";
    // 65535 x 65535 x 4 bytes are just under 16384 MB, again taken from the claim.
    QTest::newRow("small GIF claiming 65535 x 65535")
        << "claims" << QStringList{"pack", "-r", "huge.gif", "--size", "64", "-o", "out.png", "--max-memory", "1000"}
        << 512 << 1
        << "vantrel-cli: not enough memory for a 64 x 64 texture: it needs 16384 MB, more than the memory budget "
           "of 1000 MB (see --max-memory)\n";
    // 16384 x 16384 pixels are 256 MB for each byte kept per pixel; the 2305 MB correspond to nine
    // such bytes, 2304 MB, and 1 more. Here the sources are small and the output alone breaks the
    // budget.
    QTest::newRow("pack over the budget") << "" << QStringList{"pack", "-r", "a.png", "--size", "16384", "--alpha",
                                                               "-o", "out.png", "--max-memory", "2000"}
                                          << 0 << 1
                                          << "vantrel-cli: not enough memory for a 16384 x 16384 texture: it needs "
                                             "2305 MB, more than the memory budget of 2000 MB (see --max-memory)\n";
    QTest::newRow("truncated JPEG") << "truncated" << QStringList{"pack", "-r", "cut.jpg", "-o", "out.png"} << 0 << 1
                                    << "vantrel-cli: 'cut.jpg': not an image Vantrel can read: Corrupt JPEG data: "
                                       "premature end of data segment\n";
    // The whole file is 54 bytes of headers and 64 x 64 x 3 = 12288 of pixels, 12342 together, and
    // the cut keeps half.
    QTest::newRow("truncated BMP") << "truncated" << QStringList{"pack", "-r", "cut.bmp", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.bmp': not an image Vantrel can read: Truncated BMP file: "
                                      "6171 of 12342 bytes\n";
    // This file lacks just its last byte, so its picture is complete and only the missing trailer
    // gives it away.
    QTest::newRow("truncated GIF") << "truncated" << QStringList{"pack", "-r", "cut.gif", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.gif': not an image Vantrel can read: Truncated GIF file: "
                                      "no trailer\n";
    QTest::newRow("truncated PNG") << "truncated" << QStringList{"pack", "-r", "cut.png", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.png': not an image Vantrel can read: Truncated PNG file: "
                                      "no end chunk\n";
    QTest::newRow("truncated XBM") << "truncated" << QStringList{"pack", "-r", "cut.xbm", "-o", "out.png"} << 0 << 1
                                   << "vantrel-cli: 'cut.xbm': not an image Vantrel can read: Truncated XBM file: "
                                      "no closing brace\n";
    // Not cut at all: the text closes properly, but 16 x 2 pixels at one bit each need 4 bytes and
    // it lists 2.
    QTest::newRow("XBM short of pixels") << "truncated" << QStringList{"pack", "-r", "short.xbm", "-o", "out.png"} << 0 << 1
                                         << "vantrel-cli: 'short.xbm': not an image Vantrel can read: Truncated XBM "
                                            "file: 2 of 4 bytes of pixels\n";
    // The error stream is compared as a whole, so a line printed by libtiff itself would fail the
    // row.
    QTest::newRow("truncated TIFF, libtiff's lines kept off")
        << "truncated" << QStringList{"pack", "-r", "cut.tif", "-o", "out.png"} << 0 << 1
        << "vantrel-cli: 'cut.tif': not an image Vantrel can read: TIFFFetchDirectory: cut.tif: Can not read TIFF "
           "directory count\n";
    // A bad option value is a usage error: exit code 2 and the pointer to the help, unlike the
    // failures above.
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
    // A name with no branch here, such as the empty one, leaves just the two images from init().
    if (setup == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(qPrintable(path("fifo.png")), 0600), 0);
        QVERIFY(QFile::link(path("fifo.png"), path("fifo-link.png")));
    } else if (setup == QLatin1String("thin")) {
        // The pixels are left unset, as the run has to fail on the sizes before it uses them.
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
        // Saved from RGB888 so that the file is 24-bit, which the byte counts expected in the row
        // rely on.
        QVERIFY(image.convertToFormat(QImage::Format_RGB888).save(path("whole.bmp"), "BMP"));
        QVERIFY(writePng(path("whole.png"), image));
        QVERIFY(image.convertToFormat(QImage::Format_Mono).save(path("whole.xbm"), "XBM"));
        QVERIFY(TestData::writeFile(path("short.xbm"), "#define short_width 16\n#define short_height 2\n"
                                                       "static char short_bits[] = { 0x01, 0x02 };\n"));
        QVERIFY(image.save(path("whole.tif"), "TIFF"));
        for (const char *suffix : {"jpg", "bmp", "png", "xbm", "tif"}) {
            // Half of a file keeps its header and loses its end, so the format is still recognised
            // and the truncation is what gets reported.
            const QByteArray whole = TestData::readFile(path(QStringLiteral("whole.") + suffix));
            QVERIFY(TestData::writeFile(path(QStringLiteral("cut.") + suffix), whole.left(whole.size() / 2)));
        }
        QVERIFY(TestData::writeFile(path("cut.gif"), gif(1, 1).chopped(1)));
    }
    // An old out.png lies in the way in all rows. Most of them name it as the output, and a
    // refused run must leave it as it was.
    writeOld({"out.png"});

    const CliRun run = CliProcess::run(arguments, m_dir->path(), limitMB ? CliProcess::memoryLimit(limitMB) : QStringList());
    // The message is compared before the exit code, since on a failure it tells more.
    QCOMPARE(run.err, error);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.out.isEmpty());
    checkOldAndNoTemporaries({"out.png"});
    if (setup == QLatin1String("fifo")) {
        // The pipe is looked at with stat() and not opened, as opening a FIFO that has no other
        // end would block. It must still be a FIFO: a file renamed over it would pass for success
        // otherwise.
        struct stat info = {};
        QCOMPARE(stat(qPrintable(path("fifo.png")), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QVERIFY(QFileInfo(path("fifo-link.png")).isSymLink());
    }
}

// The counterpart of the link to a FIFO: through a link to an ordinary file the target gets the
// new picture, and the link itself is not replaced by a file.
void HostileTest::linkToARegularFileKeepsTheLink()
{
    writeOld({"target.png"});
    QVERIFY(QFile::link(path("target.png"), path("link.png")));
    const CliRun run = CliProcess::run({"pack", "-r", "a.png", "-o", "link.png"}, m_dir->path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(path("link.png")).isSymLink());
    // The old target was a line of text, so a size of 64 x 64 shows that the picture was written
    // there.
    QCOMPARE(QImage(path("target.png")).size(), QSize(64, 64));
}

// Many large sets at once under a memory limit: the batch admits only what fits its budget,
// whatever --jobs says, and every set is packed.
void HostileTest::manySetsUnderAMemoryLimit()
{
    // Noise hardly compresses, so the maps are large on disk as well as in memory.
    for (int i = 0; i < 4; ++i)
        QVERIFY(writePng(path(QStringLiteral("big%1.png").arg(i)),
                         TestData::noise(QSize(2048, 2048), QImage::Format_Grayscale8, 10 + i)));
    QByteArray manifest = "out,r,g,b,a,alpha,invert,size\n";
    // All twelve sets read the same four maps. One packed picture of 2048 x 2048 with alpha is 16
    // MB, before its sources are counted.
    for (int i = 0; i < 12; ++i)
        manifest += "set" + QByteArray::number(i) + ".png,big0.png,big1.png,big2.png,big3.png,yes,,\n";
    QVERIFY(TestData::writeFile(path("sets.csv"), manifest));
    // 64 jobs are more than the twelve sets, so the number of jobs sets no bound of its own; what
    // holds the batch below 1536 MB is its budget. The exact error text also rules out a set that
    // failed and was passed over.
    const CliRun run = CliProcess::run({"batch", "sets.csv", "--jobs", "64"}, m_dir->path(), CliProcess::memoryLimit(1536));
    QCOMPARE(run.err, QStringLiteral("12 packed, 0 failed\n"));
    QCOMPARE(run.exitCode, 0);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(QImage(path(QStringLiteral("set%1.png").arg(i))).size(), QSize(2048, 2048));
}

void HostileTest::batchCollisionsThroughLinks()
{
    // "alias" leads to "real", so alias/x.png and real/x.png are one file under two names.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("real")));
    QVERIFY(QFile::link(path("real"), path("alias")));
    QVERIFY(TestData::writeFile(path("sets.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                  "real/x.png,a.png,,,,,,\n"
                                                  "alias/x.png,b.png,,,,,,\n"
                                                  "y.png,real/x.png,,,,,,\n"
                                                  "alias/../z.png,a.png,,,,,,\n"));
    const CliRun run = CliProcess::run({"batch", "sets.csv", "--jobs", "2"}, m_dir->path());
    // The message keeps the name as the manifest gives it, alias/x.png, although the collision is
    // found on the file behind it.
    QCOMPARE(run.err, QStringLiteral("2 packed, 2 failed\n"
                                     "line 3 (%1): '%1': already the output of line 2\n"
                                     "line 4 (%2): '%3': reads the output of line 2, which may not be written yet\n")
                          .arg(path("alias/x.png"), path("y.png"), path("real/x.png")));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(QFileInfo::exists(path("z.png")));
    QVERIFY(QFileInfo::exists(path("real/x.png")));
    // The set that would read another's output is refused as a whole instead of waiting for it.
    QVERIFY(!QFileInfo::exists(path("y.png")));
}

// In a container or a scheduler's job the limit is the cgroup's: the budget is half of it, so a
// pack too large for it is refused by name instead of the process being killed.
void HostileTest::budgetFollowsTheCgroupLimit()
{
    // Half of 300 MB is the 150 MB in the expected message. The object has to stay alive until the
    // run is over.
    const MemoryCgroup limited(300);
    if (!limited.made())
        QSKIP("a memory cgroup cannot be made here");
    // The source is a constant, so no map is read and the whole need comes from the output's size.
    const CliRun run = CliProcess::run({"pack", "-r", "=5", "--size", "16384", "--encoding", "bc7", "-o", "huge.dds"},
                                       m_dir->path(), limited.wrapper());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("vantrel-cli: not enough memory for a 16384 x 16384 texture: it needs 3840 MB, more "
                                     "than the memory budget of 150 MB (see --max-memory)\n"));
    QVERIFY(!QFileInfo::exists(path("huge.dds")));
}

// One row for each writer and for the ways through it that differ: 16 bits, mipmaps, block
// encoding and zstd. A full disk may show at a different moment in each of them, while writing or
// on closing.
void HostileTest::fullDiskNamesTheCauseInEveryFormat_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    for (const char *suffix : {"png", "tga", "bmp", "tif"})
        QTest::newRow(suffix) << QStringLiteral("out.%1").arg(suffix) << QStringList();
    QTest::newRow("tif, 16 bits") << QStringLiteral("out.tif") << QStringList{"--depth", "16"};
    for (const char *suffix : {"dds", "ktx2"}) {
        QTest::addRow("%s, uncompressed", suffix) << QStringLiteral("out.%1").arg(suffix) << QStringList{"--encoding", "none"};
        QTest::addRow("%s, uncompressed with mipmaps", suffix)
            << QStringLiteral("out.%1").arg(suffix) << QStringList{"--encoding", "none", "--mips"};
        QTest::addRow("%s, BC7", suffix) << QStringLiteral("out.%1").arg(suffix) << QStringList{"--encoding", "bc7", "--quality", "fast"};
    }
    QTest::newRow("ktx2, 16 bits") << QStringLiteral("out.ktx2") << QStringList{"--depth", "16"};
    QTest::newRow("ktx2, zstd") << QStringLiteral("out.ktx2") << QStringList{"--encoding", "none", "--supercompression", "zstd"};
}

// A disk that fills during the write is named as the cause, whatever the format's writer, and
// the old file stays with no temporary file beside it.
void HostileTest::fullDiskNamesTheCauseInEveryFormat()
{
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    // Random pixels in four channels are 4 MB and do not compress. Even the smallest output, BC7
    // at 16 bytes for each of 256 x 256 blocks, takes 1024 KB, so nothing fits the 900 KB disk.
    QVERIFY(writePng(path("noise.png"), TestData::noise(QSize(1024, 1024), QImage::Format_ARGB32, 5)));
    const SmallFilesystem full(path("full"), 900);
    if (!full.mounted())
        QSKIP("mounting a small tmpfs is not allowed here");
    const QString target = QStringLiteral("full/") + output;
    // Written after the mount; made earlier, it would lie hidden beneath the new file system.
    writeOld({target});
    // The source syntax "noise.png:g" takes the file's green. With all four channels filled from
    // the noise, no output format has a flat channel to squeeze.
    const CliRun run = CliProcess::run(QStringList{"pack", "-r", "noise.png", "-g", "noise.png:g", "-b", "noise.png:b", "-a",
                                                   "noise.png:a", "--alpha", "-o", target} + options,
                                       m_dir->path(), {}, 120000);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("vantrel-cli: '%1': could not be written: No space left on device\n").arg(target));
    checkOldAndNoTemporaries({target});
    // checkOldAndNoTemporaries() lists only the top folder, so the small disk is listed here,
    // hidden files included.
    QCOMPARE(QDir(path("full")).entryList(QDir::Files | QDir::Hidden), QStringList{output});
}

void HostileTest::splitOnAFullFilesystemKeepsTheOldSet()
{
    // Noise does not compress: each plane takes about 1 MB, so the first fits and the
    // second does not.
    QVERIFY(writePng(path("packed.png"), TestData::noise(QSize(1024, 1024), QImage::Format_ARGB32, 5)));
    // The size is chosen between one plane and two, so that the failure comes when part of the set
    // has already been written. That part must then be taken back.
    const SmallFilesystem full(path("full"), 1600);
    if (!full.mounted())
        QSKIP("mounting a small tmpfs is not allowed here");
    writeOld({"full/set_r.png", "full/set_g.png", "full/set_b.png"});
    const CliRun run = CliProcess::run({"split", "packed.png", "-o", "full/set"}, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // Only the end is compared, as the start names the plane that failed; the line count below
    // makes sure that there is one message and not one per plane.
    QVERIFY2(run.err.endsWith(QStringLiteral(": could not be written: No space left on device\n")), qPrintable(run.err));
    QCOMPARE(run.err.count('\n'), 1);
    for (const char *name : {"full/set_r.png", "full/set_g.png", "full/set_b.png"})
        QCOMPARE(TestData::readFile(path(QString::fromLatin1(name))), QByteArray("old ") + name);
    // entryList() sorts by name, hence b, g, r.
    QCOMPARE(QDir(path("full")).entryList(QDir::Files | QDir::Hidden),
             QStringList({"set_b.png", "set_g.png", "set_r.png"}));
}

void HostileTest::bmpWithAlphaReadsBackWithAlpha()
{
    // The same pack is written as BMP and as PNG, and the PNG serves as the reference for the
    // pixels.
    const CliRun bmp = CliProcess::run({"pack", "-r", "a.png", "-a", "b.png", "--alpha", "-o", "out.bmp"}, m_dir->path());
    const CliRun png = CliProcess::run({"pack", "-r", "a.png", "-a", "b.png", "--alpha", "-o", "out.png"}, m_dir->path());
    QCOMPARE(bmp.exitCode, 0);
    QCOMPARE(png.exitCode, 0);
    const QImage read = QImage(path("out.bmp"));
    QVERIFY(read.hasAlphaChannel());
    // The two readers may return different formats, so both pictures are brought to RGBA8888
    // before they are compared.
    QCOMPARE(read.convertToFormat(QImage::Format_RGBA8888), QImage(path("out.png")).convertToFormat(QImage::Format_RGBA8888));
    const QByteArray bytes = TestData::readFile(path("out.bmp"));
    // After the 14 bytes of file header comes the size of the information header, and at offset 28
    // its bits per pixel. Files this short of structure can be checked by offset alone.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 14), 124u); // BITMAPV5HEADER
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(32));
    // Without alpha a BMP stays 24-bit.
    QCOMPARE(CliProcess::run({"pack", "-r", "a.png", "-o", "rgb.bmp"}, m_dir->path()).exitCode, 0);
    QCOMPARE(qFromLittleEndian<quint16>(TestData::readFile(path("rgb.bmp")).constData() + 28), quint16(24));
}

void HostileTest::tgaNamedFileHoldingPng()
{
    // The suffix says TGA, but the bytes are a PNG's. The content has to decide, and then both
    // packs are the same file byte for byte.
    QVERIFY(QFile::copy(path("a.png"), path("disguised.tga")));
    QCOMPARE(CliProcess::run({"pack", "-r", "disguised.tga", "-o", "from-tga.png"}, m_dir->path()).exitCode, 0);
    QCOMPARE(CliProcess::run({"pack", "-r", "a.png", "-o", "from-png.png"}, m_dir->path()).exitCode, 0);
    QCOMPARE(TestData::readFile(path("from-tga.png")), TestData::readFile(path("from-png.png")));
}

void HostileTest::writerReasons()
{
    // TGA stores width and height in 16 bits, so 70000 cannot be written and must be refused
    // rather than cut down.
    QCOMPARE(ImageFileWriter::write(path("wide.tga"), QImage(70000, 1, QImage::Format_RGB888)).reason(),
             QStringLiteral("TGA cannot hold a width or height over 65535"));

    // 250 letters and ".png" make 254 characters, one under the 255 that common file systems allow
    // for a name.
    const QString longName = path(QString(250, QLatin1Char('n')) + QStringLiteral(".png"));
    const QImage small = TestData::noise(QSize(4, 4), QImage::Format_RGB888, 1);
    QVERIFY(ImageFileWriter::write(longName, small));
    // Replaced through a short temporary name: the target's and seven characters would not fit.
    QVERIFY(ImageFileWriter::write(longName, small));
    QCOMPARE(QImage(longName).size(), QSize(4, 4));

    // A folder may bear an image's name too. It counts as something other than a regular file and
    // must still be there afterwards.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.png")));
    QCOMPARE(ImageFileWriter::write(path("folder.png"), small).reason(), QStringLiteral("'%1' is not a regular file; only regular files are replaced").arg(path("folder.png")));
    QVERIFY(QFileInfo(path("folder.png")).isDir());
}

// An ordinary user just takes the write permission off the folder and needs no wrapper. Root is
// not held back by permissions, so there the program runs as "nobody" through setpriv, with the
// given files handed over to that user. Callers pass full paths and skip the test on false.
bool HostileTest::lockFolder(const QString &folder, const QStringList &files, QStringList *wrapper)
{
    // QTemporaryDir makes its folder for the owner alone; another user could not even reach the
    // files inside without this.
    if (!QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther))
        return false;
    if (geteuid() != 0) {
        wrapper->clear();
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Root keeps full rights, so that the test can go on working in the folder, while others may
    // list and enter it but not create a file there.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::ExeOther))
        return false;
    *wrapper = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    for (const QString &file : files) {
        // 65534 is the usual id of nobody and nogroup on Linux. Owning the file is what lets the
        // program write into it in place.
        if (chown(qPrintable(file), 65534, 65534) != 0)
            return false;
    }
    // The sources and everything else in the test's folder must be readable to the other user as
    // well, or the run would fail on its input instead of on the folder.
    QDirIterator it(m_dir->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    for (const QString &file : files)
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // A trial run shows that setpriv exists, that the user is known and that the user may start
    // the program. If one of these is missing, the test is skipped rather than failed for the
    // wrong reason.
    return CliProcess::run({"--version"}, m_dir->path(), *wrapper).exitCode == 0;
}

// A file its user may write in a folder where they may not create one: no temporary file can
// be made beside it, so it is written in place. Run as "nobody" where the tests run as root,
// whom no folder refuses.
void HostileTest::writableFileInReadOnlyFolder()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    // The file is made before the folder is locked, as it could not be created afterwards.
    writeOld({"locked/out.png"});
    QStringList asUser;
    if (!lockFolder(path("locked"), {path("locked/out.png")}, &asUser))
        QSKIP("the program cannot be run as user nobody here");
    const CliRun run = CliProcess::run({"pack", "-r", path("a.png"), "-o", path("locked/out.png"), "--verbose"},
                                       m_dir->path(), asUser);
    // The permissions come back before the checks, because a failing check leaves the test at once
    // and the temporary folder could then not be emptied.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(run.err, QString());
    // --verbose names the way the file was written, which tells an in-place write from an ordinary
    // replacement.
    QCOMPARE(run.out, QStringLiteral("wrote '%1' (64 x 64, RGB) in place: no temporary file can be made in its folder\n")
                          .arg(path("locked/out.png")));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QImage(path("locked/out.png")).size(), QSize(64, 64));
    QCOMPARE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList({"out.png"}));
}

void HostileTest::prepare(const QString &setup)
{
    const QDir dir(m_dir->path());
    // The maps made below are copies of b.png, so they are 64 x 64 and gray.
    const QByteArray map = TestData::readFile(path("b.png"));
    if (setup == QLatin1String("fifo")) {
        // One FIFO for each kind of file the program reads: a source, a preset and a manifest.
        // Opening one of them for reading would wait for a writer that does not come.
        for (const char *name : {"fifo.png", "fifo.json", "fifo.csv"})
            QCOMPARE(mkfifo(qPrintable(path(QString::fromLatin1(name))), 0600), 0);
        QVERIFY(TestData::writeFile(path("sets.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                      "o1.png,a.png,,,,,,\n"
                                                      "o2.png,fifo.png,,,,,,\n"));
    } else if (setup == QLatin1String("big")) {
        // Spaces before the object are legal JSON, and the manifest's blank lines hold no sets.
        // What is wrong with these two files is their size alone.
        QVERIFY(TestData::writeFile(path("big.json"), QByteArray(2 * 1024 * 1024, ' ') + presetNamed("big")));
        QVERIFY(TestData::writeFile(path("big.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                         + QByteArray(17 * 1024 * 1024, '\n')));
    } else if (setup == QLatin1String("icons")) {
        // The bombs claim 256 x 256 in the directory (a 0 in the ICO, "ic08" in the ICNS) while
        // the PNG inside claims 20000 x 20000. The understated pair is smaller: 16 x 16 outside
        // and 1000 x 1000 inside.
        const QByteArray bomb = TestData::pngClaiming(QSize(20000, 20000));
        QVERIFY(TestData::writeFile(path("bomb.ico"), ico(0, bomb)));
        QVERIFY(TestData::writeFile(path("bomb.icns"), icns("ic08", bomb)));
        QVERIFY(TestData::writeFile(path("understated.ico"), ico(16, TestData::pngClaiming(QSize(1000, 1000)))));
        QVERIFY(TestData::writeFile(path("understated.icns"), icns("icp4", TestData::pngClaiming(QSize(1000, 1000)))));
    } else if (setup == QLatin1String("maps")) {
        QVERIFY(dir.mkdir(QStringLiteral("maps")));
        // The last name is what another preset would have written for the same set. It must be
        // taken neither for a map nor for a set of its own.
        for (const char *name : {"rock_mask.png", "rock_rough.png", "rock_ao.png", "rock_unity-metallic-smoothness.png"})
            QVERIFY(TestData::writeFile(path(QStringLiteral("maps/") + QLatin1String(name)), map));
        // This preset has no suffix, so its output's ending comes from its name, "_mask", which is
        // also the ending of the map rock_mask.png.
        QVERIFY(TestData::writeFile(path("mask.json"), presetNamed("mask")));
        QVERIFY(TestData::writeFile(path("ao.json"), presetNamed("x", "_ao")));
        QVERIFY(TestData::writeFile(path("detail.json"), presetNamed("x", "DetailMask")));
        // The doubled backslash puts the two characters of a JSON escape in the file; the parser
        // makes the newline of them.
        QVERIFY(TestData::writeFile(path("newline.json"), presetNamed("x\\n")));
        QVERIFY(TestData::writeFile(path("newline-suffix.json"), presetNamed("x", "_x\\n")));
    } else if (setup == QLatin1String("links")) {
        QVERIFY(dir.mkdir(QStringLiteral("maps")));
        QVERIFY(dir.mkdir(QStringLiteral("out")));
        QVERIFY(dir.mkdir(QStringLiteral("out2")));
        for (const char *name : {"rock_ao.png", "rock_rough.png", "stone_ao.png", "stone_rough.png"})
            QVERIFY(TestData::writeFile(path(QStringLiteral("maps/") + QLatin1String(name)), map));
        // The output of rock is a link to a map of stone, so writing through it would destroy a
        // source.
        QVERIFY(QFile::link(QStringLiteral("../maps/stone_ao.png"), path("out/rock_gltf-orm.png")));
        // This link points to a name that does not exist yet, the output stone will have. The
        // collision shows only when the link is followed.
        QVERIFY(QFile::link(QStringLiteral("stone_gltf-orm.png"), path("out2/rock_gltf-orm.png")));
    } else if (setup == QLatin1String("dotdot")) {
        // m2/lnk/.. is ew as the system resolves it, m2 as text would have it.
        QVERIFY(dir.mkpath(QStringLiteral("ew/sub")));
        QVERIFY(dir.mkdir(QStringLiteral("m2")));
        // The two files named a.png differ in size, 64 x 64 here and 32 x 32 in m2, so the size of
        // the result tells which of them was read.
        QVERIFY(QFile::copy(path("a.png"), path("ew/a.png")));
        QVERIFY(writePng(path("m2/a.png"), TestData::noise(QSize(32, 32), QImage::Format_RGB32, 9)));
        QVERIFY(QFile::link(QStringLiteral("../ew/sub"), path("m2/lnk")));
        QVERIFY(TestData::writeFile(path("m2/sets.csv"), "out,r,g,b,a,alpha,invert,size\nout.png,lnk/../a.png,,,,,,\n"));
    } else if (setup == QLatin1String("names")) {
        QVERIFY(dir.mkdir(QStringLiteral("maps")));
        QVERIFY(dir.mkdir(QStringLiteral("bytes")));
        QVERIFY(dir.mkdir(QStringLiteral("forms")));
        for (const char *name : {"slab_rough.png", "rock_ao.png", "rock_rough.png"})
            QVERIFY(TestData::writeFile(path(QStringLiteral("maps/") + QLatin1String(name)), map));
        // The set "slab" has one good map, one link that leads nowhere and one FIFO; "rock" beside
        // it is complete and must still be packed.
        QVERIFY(QFile::link(QStringLiteral("nowhere.png"), path("maps/slab_ao.png")));
        QCOMPARE(mkfifo(qPrintable(path("maps/slab_metal.png")), 0600), 0);
        // The byte ff does not occur in UTF-8. cleanup() removes this file by the same bytes.
        QVERIFY(makeFileWithRawName(QFile::encodeName(path("bytes")) + "/rock\xff_ao.png", map));
        QVERIFY(TestData::writeFile(path("bytes/rock_rough.png"), map));
        // The same word in two spellings: one letter with its accent built in, and a plain e
        // followed by a combining accent. On disk they are different names.
        QVERIFY(TestData::writeFile(path(QStringLiteral("forms/caf\u00e9_ao.png")), map));
        QVERIFY(TestData::writeFile(path(QStringLiteral("forms/cafe\u0301_rough.png")), map));
    }
}

// Each hostile case through the real program, with a timeout: the exit code, the message, and
// every file before and after. Only the files a case names may change or appear.
void HostileTest::nothingOursIsOverwritten_data()
{
    // `made` may also name files that were there before and are rewritten; the test then leaves
    // their new content out of the comparison.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // %D stands for the run's folder
    QTest::addColumn<QStringList>("made"); // files the run writes

    const QString usage = QStringLiteral("\nTry 'vantrel-cli --help' for more information.\n");
    // %1 is the preset's file, %2 the suffix at fault and %3 what to change. The advice differs:
    // without a suffix of its own the preset may get another name or a suffix, otherwise another
    // suffix.
    const QString roleSuffix = QStringLiteral(
        "vantrel-cli: --preset-file: '%1': the suffix '%2' names a role: maps named so would be taken for outputs and "
        "overwritten; give the preset another %3") + usage;
    QTest::newRow("preset named as a role") << "maps" << QStringList{"batch-dir", "maps", "--preset-file", "mask.json"}
                                            << 2 << roleSuffix.arg("mask.json", "_mask", "name or a suffix") << QStringList();
    QTest::newRow("suffix that is a role") << "maps" << QStringList{"batch-dir", "maps", "--preset-file", "ao.json"} << 2
                                           << roleSuffix.arg("ao.json", "_ao", "suffix") << QStringList();
    // No single map is named so, but the text is made of two role words, "Detail" and "Mask", and
    // that is enough for a refusal.
    QTest::newRow("suffix of two role words") << "maps"
                                              << QStringList{"batch-dir", "maps", "--preset-file", "detail.json"} << 2
                                              << roleSuffix.arg("detail.json", "DetailMask", "suffix") << QStringList();
    QTest::newRow("name ending in a newline")
        << "maps" << QStringList{"batch-dir", "maps", "--preset-file", "newline.json"} << 2
        << "vantrel-cli: --preset-file: 'newline.json': 'name' must be 1 to 64 lower-case letters, digits or '-'" + usage
        << QStringList();
    QTest::newRow("suffix ending in a newline")
        << "maps" << QStringList{"batch-dir", "maps", "--preset-file", "newline-suffix.json"} << 2
        << "vantrel-cli: --preset-file: 'newline-suffix.json': 'suffix' must be 1 to 64 letters, digits, '_', '.' or '-'"
               + usage
        << QStringList();
    // Just one set is found. batch-dir also leaves .vantrel-keys in the folder it writes to, so
    // that record is expected beside the image.
    QTest::newRow("another preset's output is not a map")
        << "maps" << QStringList{"batch-dir", "maps", "--preset", "unity-hdrp-mask"} << 0 << "1 packed, 0 failed\n"
        << QStringList{"maps/rock_unity-hdrp-mask.png", "maps/.vantrel-keys"};
    QTest::newRow("outputs of two presets side by side")
        << "maps" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm"} << 0 << "1 packed, 0 failed\n"
        << QStringList{"maps/rock_gltf-orm.png", "maps/.vantrel-keys"};

    // The size limit is reported although the budget of 1 MB would be broken too, so the test also
    // fixes which of the two reasons comes first.
    QTest::newRow("ICO holding a PNG of 20000 x 20000")
        << "icons" << QStringList{"pack", "-r", "bomb.ico", "-o", "out.png", "--max-memory", "1"} << 1
        << "vantrel-cli: 'bomb.ico' (20000 x 20000) make a 20000 x 20000 texture, over the largest of 16384 x 16384; "
           "give --size\n"
        << QStringList();
    // With --size the output is small, but the source must still be decoded: 20000 x 20000 x 4
    // bytes are 1526 MB, over the 500 allowed.
    QTest::newRow("ICO bomb within --size")
        << "icons" << QStringList{"pack", "-r", "bomb.ico", "--size", "64", "-o", "out.png", "--max-memory", "500"} << 1
        << "vantrel-cli: not enough memory for a 64 x 64 texture: it needs 1526 MB, more than the memory budget of "
           "500 MB (see --max-memory)\n"
        << QStringList();
    // The budget of 4000 MB would hold the 1526 MB of the picture, so what refuses it here is the
    // largest size.
    QTest::newRow("ICNS holding a PNG of 20000 x 20000")
        << "icons" << QStringList{"split", "bomb.icns", "-o", "plane", "--max-memory", "4000"} << 1
        << "vantrel-cli: 'bomb.icns': not an image Vantrel can read: a 20000 x 20000 image, over the largest of "
           "16384 x 16384\n"
        << QStringList();
    QTest::newRow("split of an ICO bomb")
        << "icons" << QStringList{"split", "bomb.ico", "-o", "plane", "--max-memory", "4000"} << 1
        << "vantrel-cli: 'bomb.ico': not an image Vantrel can read: a 20000 x 20000 image, over the largest of "
           "16384 x 16384\n"
        << QStringList();
    // A picture that would be small enough in itself is refused because its directory says
    // something else.
    QTest::newRow("ICO directory understating its PNG")
        << "icons" << QStringList{"pack", "-r", "understated.ico", "-o", "out.png"} << 1
        << "vantrel-cli: 'understated.ico': not an image Vantrel can read: ICO image 1 holds a 1000 x 1000 picture "
           "where its directory claims 16 x 16\n"
        << QStringList();
    QTest::newRow("ICNS element understating its PNG")
        << "icons" << QStringList{"pack", "-r", "understated.icns", "-o", "out.png"} << 1
        << "vantrel-cli: 'understated.icns': not an image Vantrel can read: ICNS image 1 holds a 1000 x 1000 "
           "picture where its directory claims 16 x 16\n"
        << QStringList();

    QTest::newRow("FIFO as a source") << "fifo" << QStringList{"pack", "-r", "fifo.png", "-o", "out.png"} << 1
                                      << "vantrel-cli: 'fifo.png': not a file\n" << QStringList();
    // The manifest's first set is packed although the second fails. Batch messages give full
    // paths, hence the %D for the run's folder.
    QTest::newRow("FIFO in a manifest cell")
        << "fifo" << QStringList{"batch", "sets.csv"} << 1
        << "1 packed, 1 failed\nline 3 (%D/o2.png): '%D/fifo.png': not a file\n" << QStringList{"o1.png"};
    QTest::newRow("FIFO as a preset file")
        << "fifo" << QStringList{"presets", "--preset-file", "fifo.json"} << 2
        << "vantrel-cli: --preset-file: 'fifo.json': cannot be read: 'fifo.json' is not a regular file" + usage
        << QStringList();
    QTest::newRow("FIFO as a manifest") << "fifo" << QStringList{"batch", "fifo.csv"} << 1
                                        << "vantrel-cli: 'fifo.csv': cannot be read: 'fifo.csv' is not a regular file\n"
                                        << QStringList();
    // /dev/zero never ends, so reading it until the end of file would not return; it must be
    // turned away by its type.
    QTest::newRow("device as a preset file")
        << "" << QStringList{"presets", "--preset-file", "/dev/zero"} << 2
        << "vantrel-cli: --preset-file: '/dev/zero': cannot be read: '/dev/zero' is not a regular file" + usage
        << QStringList();
    QTest::newRow("device as a manifest")
        << "" << QStringList{"batch", "/dev/zero"} << 1
        << "vantrel-cli: '/dev/zero': cannot be read: '/dev/zero' is not a regular file\n" << QStringList();
    // The expected size is worked out from the same presetNamed("big") that made the file, so the
    // row stays right if that text changes.
    QTest::newRow("preset file of 2 MB")
        << "big" << QStringList{"presets", "--preset-file", "big.json"} << 2
        << QStringLiteral("vantrel-cli: --preset-file: 'big.json': cannot be read: %1 bytes, more than the 1048576 "
                          "bytes such a file may have")
                   .arg(2 * 1024 * 1024 + presetNamed("big").size())
               + usage
        << QStringList();
    // 17 x 1048576 blank lines and the header line's 30 bytes are 17825822 bytes.
    QTest::newRow("manifest of 17 MB")
        << "big" << QStringList{"batch", "big.csv"} << 1
        << "vantrel-cli: 'big.csv': cannot be read: 17825822 bytes, more than the 16777216 bytes such a file may have\n"
        << QStringList();

    QTest::newRow("manifest path through a link and ..")
        << "dotdot" << QStringList{"batch", "m2/sets.csv"} << 0 << "1 packed, 0 failed\n" << QStringList{"m2/out.png"};
    // The clash with a map is found before the first set is written, so no set is packed at all,
    // unlike in the next row.
    QTest::newRow("output linked to a map")
        << "links" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out"} << 1
        << "vantrel-cli: set 'rock' would write its output 'out/rock_gltf-orm.png' over the map 'maps/stone_ao.png'\n"
        << QStringList();
    // What rock writes goes through the link and lands in out2/stone_gltf-orm.png; stone then
    // finds its own output taken and fails.
    QTest::newRow("output linked to another set's output")
        << "links" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out2"} << 1
        << "1 packed, 1 failed\nset 'stone' (out2/stone_gltf-orm.png): 'out2/stone_gltf-orm.png': already the output "
           "of set 'rock'\n"
        << QStringList{"out2/stone_gltf-orm.png", "out2/.vantrel-keys"};

    // The listing shows the replacement character where the name has its invalid byte. Even a dry
    // run ends with exit code 1.
    QTest::newRow("name not in the system's encoding")
        << "names" << QStringList{"batch-dir", "bytes", "--preset", "gltf-orm", "--dry-run"} << 1
        << QStringLiteral("vantrel-cli: 'bytes': names not valid in the system's encoding, which cannot be opened by "
                          "name: rock\ufffd_ao.png\n")
        << QStringList();
    // The message names the link and not the FIFO, and the other set is not held up by either.
    QTest::newRow("dangling link and FIFO among the maps")
        << "names" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm"} << 1
        << "1 packed, 1 failed\nset 'slab' (maps/slab_gltf-orm.png): 'slab_ao.png' is a link to nothing\n"
        << QStringList{"maps/rock_gltf-orm.png", "maps/.vantrel-keys"};
    // Both spellings make one set. Its output takes the decomposed one, with the accent as a
    // character of its own.
    QTest::newRow("composed and decomposed names are one set")
        << "names" << QStringList{"batch-dir", "forms", "--preset", "gltf-orm"} << 0 << "1 packed, 0 failed\n"
        << QStringList{QStringLiteral("forms/cafe\u0301_gltf-orm.png"), "forms/.vantrel-keys"};

    // The argument list ends at -o on purpose: the test's shell adds the name with the invalid
    // byte as the last argument. The same goes for -r and for split's input in the next two rows.
    QTest::newRow("output name not in the system's encoding")
        << "raw-output" << QStringList{"pack", "-r", "a.png", "-o"} << 2
        << QStringLiteral("vantrel-cli: 'out\ufffd.png': the name is not valid in the system's encoding") + usage
        << QStringList();
    QTest::newRow("source name not in the system's encoding")
        << "raw-source" << QStringList{"pack", "-o", "x.png", "-r"} << 2
        << QStringLiteral("vantrel-cli: -r: 'out\ufffd.png': the name is not valid in the system's encoding") + usage
        << QStringList();
    QTest::newRow("split input name not in the system's encoding")
        << "raw-source" << QStringList{"split", "-o", "plane"} << 2
        << QStringLiteral("vantrel-cli: 'out\ufffd.png': the name is not valid in the system's encoding") + usage
        << QStringList();
    QTest::newRow("-r twice") << "" << QStringList{"pack", "-r", "a.png", "-r", "b.png", "-o", "out.png"} << 2
                              << "vantrel-cli: -r is given more than once (a.png, b.png)" + usage << QStringList();
    // The short and the long spelling count as the same option.
    QTest::newRow("-o twice") << "" << QStringList{"pack", "-r", "a.png", "-o", "x.png", "--output", "y.png"} << 2
                              << "vantrel-cli: -o is given more than once (x.png, y.png)" + usage << QStringList();
    QTest::newRow("--size twice") << "" << QStringList{"pack", "-r", "a.png", "--size", "8", "--size", "16", "-o", "x.png"}
                                  << 2 << "vantrel-cli: --size is given more than once (8, 16)" + usage << QStringList();
    QTest::newRow("a role twice")
        << "" << QStringList{"pack", "--preset", "gltf-orm", "--ao", "a.png", "--ao", "b.png", "--rough", "a.png", "-o", "x.png"}
        << 2 << "vantrel-cli: --ao is given more than once (a.png, b.png)" + usage << QStringList();
    // A constant without a point is a level and one with a point is a fraction, so 255.0 is
    // refused instead of being read as full white.
    QTest::newRow("=255.0") << "" << QStringList{"pack", "-r", "=255.0", "--size", "4", "-o", "x.png"} << 2
                            << "vantrel-cli: -r: '=255.0' is out of range: with a decimal point a constant is a fraction "
                               "from =0.0 to =1.0" + usage
                            << QStringList();
    // a.png is an ordinary file, so no folder can be made beneath it; the system's reason is
    // passed on.
    QTest::newRow("output folder under a file")
        << "maps" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm", "-o", "a.png/out"} << 1
        << "vantrel-cli: 'a.png/out': the output folder cannot be made: Not a directory\n" << QStringList();
}

void HostileTest::nothingOursIsOverwritten()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QStringList, made);
    prepare(setup);
    // Taken after prepare(), so that the setup's own files are part of the state to be kept.
    const QMap<QString, QByteArray> before = TestData::snapshot(m_dir->path(), QDir::Files);

    // The last argument's bytes are not UTF-8, which only a shell can pass as they are.
    const QStringList rawLast{"sh", "-c", "exec \"$0\" \"$@\" \"$(printf 'out\\377.png')\""};
    // In the wrapper $0 is the program and $@ its arguments; printf adds the octal 377 as a raw
    // byte. The other rows run under 512 MB instead, so a picture decoded on the strength of its
    // claim would run out of memory.
    const CliRun run = CliProcess::run(arguments, m_dir->path(),
                                       setup.startsWith(QLatin1String("raw-")) ? rawLast : CliProcess::memoryLimit(512), 60000);
    QCOMPARE(run.err, QString(error).replace(QStringLiteral("%D"), m_dir->path()));
    QCOMPARE(run.exitCode, exitCode);

    // A file the run was allowed to write is checked and then taken out; if it existed before, its
    // old content is put back in its place. What remains must equal the state before.
    QMap<QString, QByteArray> after = TestData::snapshot(m_dir->path(), QDir::Files);
    for (const QString &name : made) {
        QVERIFY2(after.contains(name), qPrintable(name));
        // Besides images, batch-dir keeps its record of content keys.
        QVERIFY2(!name.endsWith(QLatin1String(".png")) || !QImage(path(name)).isNull(), qPrintable(name));
        after.remove(name);
        if (before.contains(name))
            after.insert(name, before.value(name));
    }
    // The names come first, because a file too many or too few is easier to see from them than
    // from the contents.
    QCOMPARE(after.keys(), before.keys());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key()));
    // 64 x 64 means that ew/a.png was read, so the path was resolved through the link; 32 x 32
    // would be the file found by shortening the text.
    if (setup == QLatin1String("dotdot"))
        QCOMPARE(QImage(path("m2/out.png")).size(), QSize(64, 64));
}

// No temporary file can be made beside the target and the disk has no room for the new file:
// the old one stays whole, and the message says the write was in place.
void HostileTest::inPlaceWriteOnAFullDiskKeepsTheOldFile()
{
    // Three channels of noise are 3 MB, about twice what the disk of 1600 KB can take.
    QVERIFY(writePng(path("noise.png"), TestData::noise(QSize(1024, 1024), QImage::Format_ARGB32, 5)));
    const SmallFilesystem full(path("full"), 1600);
    if (!full.mounted())
        QSKIP("mounting a small tmpfs is not allowed here");
    // The file system's own root takes files from anyone: the locked folder is inside it.
    QVERIFY(QDir(path("full")).mkdir(QStringLiteral("locked")));
    // The old file has to be on the small disk and in place before the folder is locked.
    writeOld({"full/locked/out.png"});
    QStringList asUser;
    if (!lockFolder(path("full/locked"), {path("full/locked/out.png")}, &asUser))
        QSKIP("the program cannot be run as user nobody here");
    const CliRun run = CliProcess::run({"pack", "-r", "noise.png", "-g", "noise.png:g", "-b", "noise.png:b", "-o",
                                        "full/locked/out.png"},
                                       m_dir->path(), asUser, 60000);
    QFile::setPermissions(path("full/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(run.exitCode, 1);
    // The amount of free space between the two parts depends on the file system, so only the start
    // and the end are compared.
    QVERIFY2(run.err.startsWith(QStringLiteral("vantrel-cli: 'full/locked/out.png': could not be written: No space "
                                               "left on device: ")),
             qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QStringLiteral(" free (written in place: no temporary file can be made in its folder; "
                                             "the old file is kept)\n")),
             qPrintable(run.err));
    checkOldAndNoTemporaries({"full/locked/out.png"});
    // The first call above looks at the top folder alone, so the locked folder is listed for
    // itself.
    QCOMPARE(QDir(path("full/locked")).entryList(QDir::Files | QDir::Hidden), QStringList({"out.png"}));
}

// A split into a folder that takes no new file: with one plane missing nothing is written;
// with all three there, all three are replaced in place.
void HostileTest::splitInAReadOnlyFolderIsAllOrNone()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    // set_b.png is left out on purpose. The other two could be written in place, which is what
    // makes a half-written set possible.
    writeOld({"locked/set_r.png", "locked/set_g.png"});
    QStringList asUser;
    if (!lockFolder(path("locked"), {path("locked/set_r.png"), path("locked/set_g.png")}, &asUser))
        QSKIP("the program cannot be run as user nobody here");
    const CliRun partial = CliProcess::run({"split", "a.png", "-o", "locked/set"}, m_dir->path(), asUser, 60000);
    QCOMPARE(partial.exitCode, 1);
    // The plane that cannot be created is named, and the two that could have been written keep
    // their old content.
    QCOMPARE(partial.err, QStringLiteral("vantrel-cli: 'locked/set_b.png': could not be written: Permission denied\n"));
    checkOldAndNoTemporaries({"locked/set_r.png", "locked/set_g.png"});
    QCOMPARE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList({"set_g.png", "set_r.png"}));

    // Opened again so that the missing plane can be added; where the tests do not run as root, the
    // lock holds for the test too.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeOld({"locked/set_b.png"});
    // Only the new file has to be handed over, as the other two were by the first call. It worked
    // once already, so a failure here is a failure and no reason to skip.
    QVERIFY(lockFolder(path("locked"), {path("locked/set_b.png")}, &asUser));
    const CliRun whole = CliProcess::run({"split", "a.png", "-o", "locked/set", "--verbose"}, m_dir->path(), asUser, 60000);
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(whole.err, QString());
    QCOMPARE(whole.exitCode, 0);
    // One line for each plane, so none of the three was replaced by the usual way through a
    // temporary file.
    QCOMPARE(whole.out.count(QStringLiteral(" in place: no temporary file can be made in its folder\n")), 3);
    for (const char *name : {"locked/set_r.png", "locked/set_g.png", "locked/set_b.png"})
        QCOMPARE(QImage(path(QString::fromLatin1(name))).size(), QSize(64, 64));
}

void HostileTest::commandLineTraps_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("limitMB");
    QTest::addColumn<int>("exitCode");
    // Text that ends in a newline must be the whole stream, and other text only has to occur in
    // it. Empty text means that the stream must be empty.
    QTest::addColumn<QString>("err"); // what the error stream holds
    QTest::addColumn<QString>("out"); // what the output stream holds
    QTest::addColumn<QStringList>("made"); // the files the run makes; no other file changes

    const QString usage = QStringLiteral("\nTry 'vantrel-cli --help' for more information.\n");
    // What follows "-r" in the rows below. The large --max-memory lifts the program's own budget
    // out of the way, so the memory itself runs out and not the budget.
    const QStringList big{"big.png", "-g", "big.png:g", "-b", "big.png:b", "-a", "big.png:a", "--alpha",
                          "--max-memory", "8000"};
    // Decoded, the picture takes 8192 x 8192 x 4 bytes = 256 MB, which does not fit under 300 MB
    // together with the program itself.
    QTest::newRow("info out of memory")
        << "big" << QStringList{"info", "big.png", "--max-memory", "8000"} << 300 << 1
        << "vantrel-cli: 'big.png': cannot be read: not enough memory" << QString() << QStringList();
    // A source that does not fit keeps its name, and is not called unreadable.
    QTest::newRow("verify out of memory reading")
        << "big" << QStringList{"verify", "big.png", "-r"} + big << 400 << 1
        << "vantrel-cli: 'big.png': not enough memory" << QString() << QStringList();
    // 700 MB are enough to read the source but not to pack it, so the message is about the texture
    // and no longer about a file.
    QTest::newRow("verify out of memory packing")
        << "big" << QStringList{"verify", "big.png", "-r"} + big << 700 << 1
        << "vantrel-cli: not enough memory for a 8192 x 8192 texture" << QString() << QStringList();

    QTest::newRow("verify: 16-bit red off by 100")
        << "sixteen" << QStringList{"verify", "off16.png", "-r", "g16.png", "--depth", "16"} << 0 << 1
        << "'off16.png': channel r: 4 pixels differ by more than 0, by up to 100\n" << QString()
        << QStringList();
    // The greatest difference is 100, so a tolerance of 100 passes and 99 in the next row does
    // not: the bound itself is allowed, and it counts levels of 16 bits.
    QTest::newRow("verify: 16-bit within --tolerance=100")
        << "sixteen" << QStringList{"verify", "off16.png", "--tolerance=100", "-r", "g16.png", "--depth", "16"} << 0
        << 0 << QString() << QString() << QStringList();
    QTest::newRow("verify: 16-bit tolerance counts 16-bit levels")
        << "sixteen" << QStringList{"verify", "off16.png", "--tolerance", "99", "-r", "g16.png", "--depth", "16"} << 0
        << 1 << "by more than 99, by up to 100" << QString() << QStringList();
    // A difference in depth is reported as such before pixels are compared, in this direction and
    // in the next row's.
    QTest::newRow("verify: 8-bit file as the 16-bit pack")
        << "sixteen" << QStringList{"verify", "packed8.png", "-r", "g16.png", "--depth", "16"} << 0 << 1
        << "vantrel-cli: 'packed8.png' holds 8 bits per channel; the sources pack into 16 (see --depth)\n"
        << QString() << QStringList();
    QTest::newRow("verify: 16-bit file as the 8-bit pack")
        << "sixteen" << QStringList{"verify", "off16.png", "-r", "g16.png"} << 0 << 1
        << "vantrel-cli: 'off16.png' holds 16 bits per channel; the sources pack into 8 (see --depth)\n"
        << QString() << QStringList();
    QTest::newRow("verify --help")
        << "" << QStringList{"verify", "--help"} << 0 << 0 << QString() << "verify PACKED" << QStringList();
    QTest::newRow("verify without the packed file")
        << "" << QStringList{"verify", "-r", "a.png"} << 0 << 2
        << "vantrel-cli: verify needs the packed file first (verify PACKED SOURCES)" + usage << QString()
        << QStringList();

    QTest::newRow("range of NaN")
        << "exr" << QStringList{"pack", "-r", "rgba.exr@nan..1", "-o", "out.png"} << 0 << 2
        << "vantrel-cli: -r: 'rgba.exr@nan..1': a range is two finite numbers, LOW..HIGH" + usage << QString()
        << QStringList();
    // The largest double is about 1.8e308, so 1e309 has no finite value.
    QTest::newRow("range past the largest double")
        << "exr" << QStringList{"pack", "-r", "rgba.exr@0..1e309", "-o", "out.png"} << 0 << 2
        << "vantrel-cli: -r: 'rgba.exr@0..1e309': a range is two finite numbers, LOW..HIGH" + usage << QString()
        << QStringList();
    QTest::newRow("range on an 8-bit PNG")
        << "exr" << QStringList{"pack", "-r", "a.png@0..5", "-o", "out.png"} << 0 << 2
        << "vantrel-cli: 'a.png': a range (@LOW..HIGH) applies to floating-point sources only (OpenEXR, "
           "floating-point TIFF)" + usage
        << QString() << QStringList();
    // Red asks for the file without a range and alpha with one; as the file is read once, that
    // already counts as two.
    QTest::newRow("range on an OpenEXR file's alpha and not on its red")
        << "exr" << QStringList{"pack", "-r", "rgba.exr", "-a", "rgba.exr:a@0..5", "--alpha", "-o", "out.png"} << 0
        << 2 << "vantrel-cli: 'rgba.exr' is given two ranges; a file is read with one" + usage << QString()
        << QStringList();

    // Two pixels, gray 10 and 20 with alpha 200 and 100, which give means of 15 and 150.
    QTest::newRow("info: gray and alpha")
        << "sixteen" << QStringList{"info", "gray-alpha.png"} << 0 << 0 << QString()
        << "gray-alpha.png: 2 x 1, gray and alpha, 8 bits a channel\n  gray  min 10  max 20  mean 15.00\n"
           "  a     min 100  max 200  mean 150.00\n"
        << QStringList();
    // (1000 + 20000 + 40000 + 60000) / 4 = 30250, in 16-bit levels and not scaled down to 8.
    QTest::newRow("info: 16 bits at 16 bits")
        << "sixteen" << QStringList{"info", "g16.png"} << 0 << 0 << QString()
        << "g16.png: 4 x 1, gray, 16 bits a channel\n  gray  min 1000  max 60000  mean 30250.00\n" << QStringList();

    // A dry run tells its findings on the output stream, while the error stream stays empty; the
    // exit code is 1 all the same.
    QTest::newRow("dry run of a text file named .png")
        << "notimages" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm", "--dry-run"} << 0 << 1 << QString()
        << "  cannot be packed: 'maps/rock_roughness.png': not an image Vantrel can read" << QStringList();
    QTest::newRow("dry run of an empty .png")
        << "notimages" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm", "--dry-run"} << 0 << 1 << QString()
        << "  cannot be packed: 'maps/stone_roughness.png': not an image Vantrel can read" << QStringList();
    QTest::newRow("the run fails them too")
        << "notimages" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm"} << 0 << 1
        << "0 packed, 2 failed" << QString() << QStringList();
    QTest::newRow("dry run with a report")
        << "notimages" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm", "--dry-run", "--report", "r.json"}
        << 0 << 2
        << "vantrel-cli: --report: a dry run writes nothing, no report either; give one of --dry-run and --report"
               + usage
        << QString() << QStringList();

    QTest::newRow("long option with one dash")
        << "" << QStringList{"pack", "-preset", "gltf-orm", "--ao", "a.png", "-o", "out.png"} << 0 << 2
        << "vantrel-cli: unknown option '-preset': did you mean --preset?" + usage << QString() << QStringList();
    // Read as a short option this would be -o with the value "utput=out.png", and the picture
    // would go to a file of that name.
    QTest::newRow("long option with one dash, taken for -o")
        << "" << QStringList{"pack", "-r", "a.png", "-output=out.png"} << 0 << 2
        << "vantrel-cli: unknown option '-output': did you mean --output?" + usage << QString() << QStringList();
    QTest::newRow("batch-dir's long option with one dash")
        << "notimages" << QStringList{"batch-dir", "maps", "-preset", "gltf-orm"} << 0 << 2
        << "vantrel-cli: unknown option '-preset': did you mean --preset?" + usage << QString() << QStringList();
    QTest::newRow("misspelt command")
        << "" << QStringList{"batchdir", "maps"} << 0 << 2
        << "vantrel-cli: unknown command 'batchdir'; the nearest is 'batch-dir'" + usage << QString() << QStringList();
    QTest::newRow("a command's help is its own")
        << "" << QStringList{"batch", "--help"} << 0 << 0 << QString() << "--jobs <N>" << QStringList();
    QTest::newRow("split makes its folder")
        << "" << QStringList{"split", "a.png", "-o", "planes/deep/set"} << 0 << 0 << QString() << QString()
        << QStringList{"planes/deep/set_r.png", "planes/deep/set_g.png", "planes/deep/set_b.png"};
    // The input is missing, so the folders that the row before creates must not appear here.
    QTest::newRow("a failed split leaves no folder")
        << "" << QStringList{"split", "missing.png", "-o", "planes/deep/set"} << 0 << 1
        << "vantrel-cli: 'missing.png': no such file\n" << QString() << QStringList();
    // Failures come before notes, and the note about stretching does not count as a failure: it
    // belongs to the set that was packed. The target is 64 x 64, the larger of the two maps.
    QTest::newRow("notes apart from failures")
        << "notes" << QStringList{"batch-dir", "maps", "--preset", "gltf-orm"} << 0 << 1
        << "1 packed, 1 failed\nset 'stone' (maps/stone_gltf-orm.png): 'maps/stone_roughness.png': not an image "
           "Vantrel can read: Unsupported image format\nnote: set 'rock' (maps/rock_gltf-orm.png): maps of different "
           "sizes, stretched to 64 x 64: rock_ao.png 64 x 64, rock_roughness.png 32 x 32\n"
        << QString() << QStringList{"maps/rock_gltf-orm.png", "maps/.vantrel-keys"};
}

namespace {

// The folders under `folder`, by name.
QStringList foldersIn(const QString &folder)
{
    // The iterator promises no order, so the list is sorted to be comparable before and after a
    // run.
    QStringList folders;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(QDir(folder).relativeFilePath(it.next()));
    folders.sort();
    return folders;
}

} // namespace

// Each run is checked for its exit code, its words on both streams and the files it leaves.
void HostileTest::commandLineTraps()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, limitMB);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QString, out);
    QFETCH(QStringList, made);
    // An empty wrapper would start the program without a limit, and the rows that expect memory to
    // run out would then succeed.
    if (limitMB && CliProcess::memoryLimit(limitMB).isEmpty())
        QSKIP("The sanitizers reserve more address space than a limit leaves");
    if (setup == QLatin1String("big")) {
        // One flat colour makes a small file that still takes 256 MB once decoded.
        QImage image(8192, 8192, QImage::Format_ARGB32);
        image.fill(qRgba(128, 128, 128, 128));
        QVERIFY(writePng(path("big.png"), image));
    } else if (setup == QLatin1String("sixteen")) {
        QImage gray(4, 1, QImage::Format_Grayscale16);
        const quint16 values[] = {1000, 20000, 40000, 60000};
        std::copy(std::begin(values), std::end(values), reinterpret_cast<quint16 *>(gray.scanLine(0)));
        QVERIFY(writePng(path("g16.png"), gray));
        // The program packs its own reference files, so the verify rows test the comparison and
        // not a picture made by other means.
        QCOMPARE(CliProcess::run({"pack", "-r", "g16.png", "--depth", "16", "-o", "packed16.png"}, m_dir->path(), {},
                                 60000).exitCode,
                 0);
        QCOMPARE(CliProcess::run({"pack", "-r", "g16.png", "-o", "packed8.png"}, m_dir->path(), {}, 60000).exitCode, 0);
        // The expected pack is altered by 100 levels of red in all four pixels. The greatest
        // value, 60000, becomes 60100 and stays below 65535, so none wraps around.
        QImage off = QImage(path("packed16.png")).convertToFormat(QImage::Format_RGBX64);
        // The cast below reads the rows as QRgba64, which holds only for this format.
        QCOMPARE(off.format(), QImage::Format_RGBX64);
        QRgba64 *row = reinterpret_cast<QRgba64 *>(off.scanLine(0));
        for (int x = 0; x < 4; ++x)
            row[x].setRed(quint16(row[x].red() + 100));
        QVERIFY(writePng(path("off16.png"), off));
        // Two pairs: 0a c8 is gray 10 with alpha 200, and 14 64 is gray 20 with alpha 100.
        QVERIFY(TestData::writeFile(path("gray-alpha.png"), grayAndAlphaPng(QByteArray::fromHex("0ac81464"))));
    } else if (setup == QLatin1String("exr")) {
        QVERIFY(Samples16::writeExr(path("rgba.exr"), QSize(2, 1), {"R", "G", "B", "A"},
                                    {0, 1, 2, 0.5f, 3, 4, 5, 1}, false));
    } else if (setup == QLatin1String("notimages")) {
        QVERIFY(QDir().mkpath(path("maps")));
        for (const char *set : {"rock", "stone"})
            QVERIFY(QFile::copy(path("b.png"), path(QStringLiteral("maps/%1_ao.png").arg(QLatin1String(set)))));
        // One file holds words and the other nothing, so the content fails and an empty file is
        // covered too; the ao maps beside them are good.
        QVERIFY(TestData::writeFile(path("maps/rock_roughness.png"), "roughness, but in words\n"));
        QVERIFY(TestData::writeFile(path("maps/stone_roughness.png"), QByteArray()));
    } else if (setup == QLatin1String("notes")) {
        QVERIFY(QDir().mkpath(path("maps")));
        QVERIFY(QFile::copy(path("b.png"), path("maps/rock_ao.png")));
        // Half the size of its partner, which is what brings up the note about stretching.
        QVERIFY(writePng(path("maps/rock_roughness.png"), TestData::noise(QSize(32, 32), QImage::Format_Grayscale8, 5)));
        QVERIFY(QFile::copy(path("b.png"), path("maps/stone_ao.png")));
        QVERIFY(TestData::writeFile(path("maps/stone_roughness.png"), "roughness, but in words\n"));
    }
    // Taken after the setup, whose own runs of the program leave files as well.
    const QMap<QString, QByteArray> before = TestData::snapshot(m_dir->path(), QDir::Files);
    const QStringList foldersBefore = foldersIn(m_dir->path());

    const CliRun run = CliProcess::run(arguments, m_dir->path(), limitMB ? CliProcess::memoryLimit(limitMB) : QStringList(), 120000);
    // QVERIFY2 shows the error text along with the exit code, which a plain comparison of numbers
    // would not.
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("%1: %2").arg(run.exitCode).arg(run.err)));
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(err.endsWith(QLatin1Char('\n')) ? run.err == err : run.err.contains(err), qPrintable(run.err));
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    else
        QVERIFY2(out.endsWith(QLatin1Char('\n')) ? run.out == out : run.out.contains(out), qPrintable(run.out));
    QMap<QString, QByteArray> after = TestData::snapshot(m_dir->path(), QDir::Files);
    // remove() returns how many entries went, so 1 proves that the file was made, and taking it
    // out leaves the rest for the comparison.
    for (const QString &name : made)
        QVERIFY2(after.remove(name) == 1, qPrintable(name));
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
    // A run that makes no file must not leave an empty folder either. With files expected, new
    // folders may be needed for them, so they are not compared.
    if (made.isEmpty())
        QCOMPARE(foldersIn(m_dir->path()), foldersBefore);
    // A command's help holds its own options, not the general help.
    if (arguments.value(1) == QLatin1String("--help"))
        QVERIFY2(!run.out.contains(QLatin1String("Commands:")), qPrintable(run.out));
}

// A reader of the progress lines that stops early ends them, not the batch: every set is
// packed, and the record and the report are written.
void HostileTest::brokenProgressPipeEndsProgressOnly()
{
    QVERIFY(QDir().mkpath(path("maps")));
    for (int index = 0; index < 6; ++index) {
        for (const char *role : {"ao", "roughness"})
            QVERIFY(QFile::copy(path("b.png"), path(QStringLiteral("maps/set%1_%2.png").arg(index).arg(QLatin1String(role)))));
    }
    // The reader of the error stream, where the progress goes, leaves at once; pipefail
    // makes a run ended by the broken pipe fail the whole.
    const QStringList reader{"bash", "-c", "set -o pipefail; \"$0\" \"$@\" 2>&1 >/dev/null | true"};
    // The redirections work from left to right: the error stream goes to the pipe first, and only
    // then is the output thrown away. One job at a time spreads the progress lines over the whole
    // batch, so the pipe is broken while sets are still to come.
    const CliRun run = CliProcess::run({"batch-dir", "maps", "--preset", "gltf-orm", "--jobs", "1", "--progress",
                                        "json", "--report", "report.json"},
                                       m_dir->path(), reader, 120000);
    // With pipefail this is the program's own exit code, as "true" always ends with 0. A program
    // killed by the broken pipe would give another value.
    QCOMPARE(run.exitCode, 0);
    for (int index = 0; index < 6; ++index)
        QVERIFY(QFile::exists(path(QStringLiteral("maps/set%1_gltf-orm.png").arg(index))));
    QVERIFY(QFile::exists(path("maps/.vantrel-keys")));
    // The report too has to record a success, since losing the progress lines is not an error of
    // the batch.
    QVERIFY(TestData::readFile(path("report.json")).contains("\"exit_code\": 0"));
}

// A map the pack refuses from its header is not read through first, however large: a
// terabyte of holes fails at once, with or without --skip-unchanged, as pack fails it.
void HostileTest::sparseMapIsRefusedBeforeItIsHashed()
{
    QVERIFY(QDir().mkpath(path("maps")));
    QVERIFY(QFile::copy(path("b.png"), path("maps/rock_ao.png")));
    QFile sparse(path("maps/rock_roughness.png"));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // 2 to the power of 40 bytes are set as the length without being written. They read as zeros,
    // so the file has no PNG signature and its first bytes are enough to refuse it.
    if (!sparse.resize(qint64(1) << 40))
        QSKIP("This file system holds no terabyte file, even a sparse one");
    sparse.close();
    const QString refused = QStringLiteral("'maps/rock_roughness.png': not an image Vantrel can read");
    // --skip-unchanged and --report are tried as well, since a content key would need the whole
    // file; the refusal has to come before that.
    for (const QStringList &options : {QStringList(), QStringList{"--skip-unchanged"}, QStringList{"--report", "r.json"}}) {
        const CliRun run = CliProcess::run(QStringList{"batch-dir", "maps", "--preset", "gltf-orm"} + options,
                                           m_dir->path(), {}, 120000);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(refused), qPrintable(run.err));
    }
    // pack alone gives the same reason, which is the measure for the batch.
    const CliRun pack = CliProcess::run({"pack", "-r", "maps/rock_roughness.png", "-o", "out.png"}, m_dir->path(), {}, 120000);
    QVERIFY2(pack.err.contains(refused), qPrintable(pack.err));
}

// On a terminal a batch redraws one progress line naming the set in progress; off one, the
// error stream holds the summary alone.
void HostileTest::progressLineRedrawsOnATerminal()
{
    QVERIFY(QDir().mkpath(path("maps")));
    for (int index = 0; index < 4; ++index) {
        for (const char *role : {"ao", "roughness"})
            QVERIFY(QFile::copy(path("b.png"), path(QStringLiteral("maps/set%1_%2.png").arg(index).arg(QLatin1String(role)))));
    }
    // One job, so that a single set is in progress and the line can name it with certainty.
    const QStringList batch{"batch-dir", "maps", "--preset", "gltf-orm", "--jobs", "1"};
    // script gives the run a pseudo-terminal and copies what it shows to the output.
    const QStringList terminal{"bash", "-c", "script -qec \"$(printf '%q ' \"$0\" \"$@\")\" /dev/null"};
    // script takes the command as one string, so the wrapper quotes each word with printf %q. Its
    // -e option passes on the program's exit code, without which the next check would say nothing.
    const CliRun shown = CliProcess::run(batch, m_dir->path(), terminal, 120000);
    QCOMPARE(shown.exitCode, 0);
    // The sets are numbered from 0, so once one is done the next in work is set1; that is why the
    // same number stands in both places. After the fourth there is no next set, and the loop stops
    // at 3.
    for (int done = 1; done < 4; ++done)
        QVERIFY2(shown.out.contains(QStringLiteral("\r%1 of 4 sets done, now 'set%1'").arg(done)), qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QStringLiteral("\r4 of 4 sets done")), qPrintable(shown.out));
    // The sequence that clears the rest of the line: without it a shorter text would leave the end
    // of a longer one standing.
    QVERIFY2(shown.out.contains(QStringLiteral("\x1b[K")), qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QStringLiteral("4 packed, 0 failed")), qPrintable(shown.out));

    // The same batch without the pseudo-terminal: not a trace of the progress line may reach the
    // error stream.
    const CliRun plain = CliProcess::run(batch, m_dir->path(), {}, 120000);
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(plain.err, QStringLiteral("4 packed, 0 failed\n"));
}

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(HostileTest)
#include "tst_hostile.moc"
