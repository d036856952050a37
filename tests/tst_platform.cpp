#include "CliProcess.h"
#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What each system adds to writing files, through the real command line: names Windows
// keeps for devices, a target another program holds open, read-only targets, names that
// differ only by case, names in any script. Each row says what Windows does and what every
// other system does.
class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reservedNames_data();
    void reservedNames();
    void targetHeldOpen();
    void readOnlyTarget();
    void outputsDifferingByCase();
    void namesInAnyScript_data();
    void namesInAnyScript();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void writeSource(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

#ifdef Q_OS_WIN
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

const QByteArray kOld = "old bytes";

} // namespace

void PlatformTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    writeSource(QStringLiteral("a.png"));
}

void PlatformTest::writeSource(const QString &name)
{
    QVERIFY(TestData::noise(QSize(16, 16), QImage::Format_Grayscale8, 7).save(path(name), "PNG"));
}

void PlatformTest::reservedNames_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"CON.png", "nul.tga", "COM1.png", "lpt9.tif", "Aux.dds", "PRN.ktx2", "con .png"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// On Windows these name a device in every folder: writing one would send the pack to the
// device and leave no file. Elsewhere they are ordinary names.
void PlatformTest::reservedNames()
{
    QFETCH(QString, name);
    const CliRun run = CliProcess::run({"pack", "-r", "a.png", "-o", name}, m_dir->path());
    if (kWindows) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is a device name on Windows, not a file name")), qPrintable(run.err));
    } else {
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo(path(name)).isFile());
    }
}

// Another program reading the target: Windows does not let it be replaced, and says so with
// the old file whole; elsewhere the name gets the new file and the reader keeps the old one.
void PlatformTest::targetHeldOpen()
{
    QVERIFY(TestData::writeFile(path("out.png"), kOld));
    QFile holder(path("out.png"));
    QVERIFY(holder.open(QIODevice::ReadOnly));
    const CliRun run = CliProcess::run({"pack", "-r", "a.png", "-o", "out.png"}, m_dir->path());
    if (kWindows) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is open in another program")), qPrintable(run.err));
        QCOMPARE(TestData::readFile(path("out.png")), kOld);
    } else {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QImage(path("out.png")).size(), QSize(16, 16));
    }
    QCOMPARE(holder.readAll(), kOld);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

// A read-only file on Windows is one the user asked to keep: refused by name. Elsewhere a
// file's own permissions do not guard its name (the folder's do), and it is replaced.
void PlatformTest::readOnlyTarget()
{
    QVERIFY(TestData::writeFile(path("out.png"), kOld));
    QVERIFY(QFile::setPermissions(path("out.png"), QFile::ReadOwner | QFile::ReadUser));
    const CliRun run = CliProcess::run({"pack", "-r", "a.png", "-o", "out.png"}, m_dir->path());
    QFile::setPermissions(path("out.png"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    if (kWindows) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is read-only; it was left as it was")), qPrintable(run.err));
        QCOMPARE(TestData::readFile(path("out.png")), kOld);
    } else {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QImage(path("out.png")).size(), QSize(16, 16));
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

// Two outputs whose names differ only by case are one file on Windows: the second set is
// reported as a collision instead of overwriting the first. Elsewhere they are two files.
// Maps whose names differ only by case are one set everywhere.
void PlatformTest::outputsDifferingByCase()
{
    QVERIFY(TestData::writeFile(path("sets.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                  "Out.png,a.png,,,,,,\n"
                                                  "out.png,a.png,,,,,,\n"));
    const CliRun batch = CliProcess::run({"batch", "sets.csv"}, m_dir->path());
    if (kWindows) {
        QCOMPARE(batch.exitCode, 1);
        QVERIFY2(batch.err.contains(QStringLiteral("1 packed, 1 failed")), qPrintable(batch.err));
    } else {
        QCOMPARE(batch.err, QStringLiteral("2 packed, 0 failed\n"));
        QCOMPARE(batch.exitCode, 0);
    }

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("maps")));
    writeSource(QStringLiteral("maps/Rock_ao.png"));
    writeSource(QStringLiteral("maps/rock_roughness.png"));
    const CliRun folder = CliProcess::run({"batch-dir", "maps", "--preset", "gltf-orm", "-o", "out"}, m_dir->path());
    QCOMPARE(folder.exitCode, 0);
    QCOMPARE(QDir(path("out")).entryList(QDir::Files).size(), 1);
}

void PlatformTest::namesInAnyScript_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("Latin") << QStringLiteral("Größe_é.png") << QStringLiteral("Ausgabe-ÄÖÜ.png");
    QTest::newRow("Cyrillic and Greek") << QStringLiteral("карта-αβγ.png") << QStringLiteral("вывод.tga");
    QTest::newRow("CJK") << QStringLiteral("地図_ao.png") << QStringLiteral("出力テクスチャ.tif");
    QTest::newRow("outside the BMP") << QStringLiteral("map-\U0001F600.png") << QStringLiteral("out-\U0001D11E.dds");
    QTest::newRow("right to left") << QStringLiteral("מפה.png") << QStringLiteral("خريطة.png");
}

// Names in any script, including those UTF-16 writes as surrogate pairs, are read and written
// as given, and the texts the program prints name them the same.
void PlatformTest::namesInAnyScript()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    writeSource(source);
    const CliRun run = CliProcess::run({"pack", "-r", source, "-o", output}, m_dir->path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(path(output)).isFile());
    const CliRun info = CliProcess::run({"info", output}, m_dir->path());
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.contains(output), qPrintable(info.out));
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
