/*
 * Checks the files a command-line run leaves behind, by starting the real program in a temporary
 * folder, and tests the write guard and the guarded file directly within this process. A fresh
 * folder is made before each test row, the helpers fill it with noise maps, and the test then
 * compares messages, exit codes, file bytes and the JSON record of outputs. Most runs go through
 * one blocking helper with a timeout. The tests that must signal a live process or have two at
 * work together start QProcess themselves. All of it relies on POSIX calls for links, FIFOs and
 * signals.
 */
#include "base/GuardedFile.h"
#include "base/WriteGuard.h"
#include "CliProcess.h"
#include "TestData.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every run is killed after this long: a run that waits on a lock or a FIFO fails the test.
constexpr int kRunTimeoutMs = 120000;

// Gives lower-case hex, the form in which both the record and CommittedFile hold their hashes, so
// the results compare directly.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Text that does not parse, or that has no "outputs" object, gives an empty object here instead of
// an error, so callers must check the size or the entries.
QJsonObject recordIn(const QString &folder)
{
    return QJsonDocument::fromJson(TestData::readFile(QDir(folder).filePath(".vantrel-keys")))
        .object()
        .value("outputs")
        .toObject();
}

} // namespace

// What Vantrel writes and where: only regular files, never a file the run reads or another of
// its outputs, never through a link planted in place of its own files, and a record of outputs
// that tells what each run committed, however many runs share the folder.
class WritesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by name before each test function and again before each data row, so no
    // row sees files of the one before.
    void init();

    // Qt Test pairs a slot with its rows by the _data suffix; renaming one without the other
    // leaves the test without its rows.
    void guardKnowsFilesByIdentity_data();
    void guardKnowsFilesByIdentity();
    void hashIsOfTheBytesCommitted();

    void nothingButWhatIsAskedIsWritten_data();
    void nothingButWhatIsAskedIsWritten();
    void racingRunsLeaveNoWrongOutputUnchanged();
    void signalLeavesNoTemporaryFile_data();
    void signalLeavesNoTemporaryFile();
    void largeRecordIsMergedWhole();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Blocks until the program ends or the timeout passes, so it suits only tests that need
    // nothing from the run while it works.
    CliRun run(const QStringList &arguments) const
    {
        // env -u takes both job-array variables out of the program's environment, so a test
        // started inside such a job gives the same result as one started by hand.
        return CliProcess::run(arguments, m_dir->path(), {"env", "-u", "SLURM_ARRAY_TASK_ID", "-u", "JOB_COMPLETION_INDEX"},
                               kRunTimeoutMs);
    }
    void writeMap(const QString &name, quint32 seed, const QSize &size = QSize(16, 16)) const;
    // Uses up three seeds, from seed to seed + 2, so callers that want different maps in each set
    // must step by at least 3.
    void writeSet(const QString &folder, const QString &base, quint32 seed, const QSize &size = QSize(16, 16)) const;
    void prepare(const QString &setup);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void WritesTest::init()
{
    // Assigning a new folder destroys the previous QTemporaryDir, which deletes its folder and
    // everything left in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void WritesTest::writeMap(const QString &name, quint32 seed, const QSize &size) const
{
    // A failed QVERIFY marks the test as failed but returns from this helper only; the calling
    // test carries on with the map missing.
    QVERIFY(QDir().mkpath(QFileInfo(path(name)).absolutePath()));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, seed).save(path(name)));
}

void WritesTest::writeSet(const QString &folder, const QString &base, quint32 seed, const QSize &size) const
{
    // The suffixes tell batch-dir which role each map has, and the shared base makes them one set:
    // "rock" gives rock_ao, rock_roughness and rock_metallic.
    writeMap(folder + "/" + base + "_ao.png", seed, size);
    writeMap(folder + "/" + base + "_roughness.png", seed + 1, size);
    writeMap(folder + "/" + base + "_metallic.png", seed + 2, size);
}

void WritesTest::guardKnowsFilesByIdentity_data()
{
    // Qt Test builds the rows before init() has made the folder they run in, so the texts hold %D
    // and the test puts the real path in.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("refusal"); // empty: may be written
    // A path spelt just as the guard was given it is named once in the message; the rows below,
    // spelt in another way, expect both paths.
    QTest::newRow("the map itself") << "maps/a.png" << "'%D/maps/a.png' is the map this run reads; it is not overwritten";
    QTest::newRow("the map spelt with ..")
        << "maps/../maps/a.png" << "'%D/maps/../maps/a.png' is the map '%D/maps/a.png' this run reads; it is not overwritten";
    QTest::newRow("a link to the map") << "link.png" << "'%D/link.png' is the map '%D/maps/a.png' this run reads; it is not overwritten";
    QTest::newRow("a hard link to the map")
        << "hard.png" << "'%D/hard.png' is the map '%D/maps/a.png' this run reads; it is not overwritten";
    // The target does not exist at this point, so there is no file whose identity could be
    // compared: the guard has to follow the link to the path it names.
    QTest::newRow("a link to an output not made yet")
        << "dangling.png" << "'%D/dangling.png' is the output '%D/out/b.png' of this run; it is not overwritten";
    QTest::newRow("the output itself") << "out/b.png" << "";
    QTest::newRow("another file") << "out/c.png" << "";
}

// Paths that name one file are one file to the guard, however they are spelt.
void WritesTest::guardKnowsFilesByIdentity()
{
    QFETCH(QString, written);
    QFETCH(QString, refusal);
    writeMap("maps/a.png", 1);
    // Only the folder is made. out/b.png stays absent throughout, which is what leaves
    // dangling.png pointing at nothing.
    QVERIFY(QDir().mkpath(path("out")));
    QVERIFY(QFile::link(path("maps/a.png"), path("link.png")));
    // QFile::link makes symbolic links on Unix, so the hard link needs the system call. It shares
    // the map's inode, and no path resolution can show that the two are one file.
    QCOMPARE(::link(qPrintable(path("maps/a.png")), qPrintable(path("hard.png"))), 0);
    QVERIFY(QFile::link(path("out/b.png"), path("dangling.png")));
    WriteGuard guard;
    guard.addInput(path("maps/a.png"), "the map");
    guard.addOutput(path("out/b.png"));
    const Result checked = guard.checkOutput(path(written));
    // A row with an empty refusal expects an empty reason, which is how a permitted output shows
    // here.
    QCOMPARE(checked.reason(), QString(refusal).replace("%D", m_dir->path()));
    // checkOutput lets a run write its own registered output, while checkOther must refuse that
    // same path. So out/b.png passes the first and fails the second, and out/c.png passes both.
    if (written.startsWith("out/"))
        QCOMPARE(guard.checkOther(path(written)).ok(), written != "out/b.png");
}

// The hash kept is of the bytes that went into the file, also where the writer went back over
// what it had written.
void WritesTest::hashIsOfTheBytesCommitted()
{
    const WriteGuard guard;
    // The guard has no inputs or outputs registered, so nothing in this test is refused on its
    // account.
    GuardedFile file(path("doc.bin"), guard, GuardedFile::Kind::Document);
    QVERIFY(file.begin());
    QCOMPARE(file.write(QByteArray(1000, 'a')), qint64(1000));
    // Overwrites bytes 10 to 16 in place. The next seek returns to the end, so the last three
    // bytes bring the size to 1003.
    QVERIFY(file.seek(10));
    QCOMPARE(file.write("patched"), qint64(7));
    QVERIFY(file.seek(1000));
    QCOMPARE(file.write("end"), qint64(3));
    CommittedFile committed;
    const Result done = file.commit(&committed);
    QVERIFY2(done, qPrintable(done.reason()));
    const QByteArray bytes = TestData::readFile(path("doc.bin"));
    QCOMPARE(bytes.size(), 1003);
    QCOMPARE(committed.size, qint64(1003));
    // A hash taken over the writes as they came would cover 1000 + 7 + 3 = 1010 bytes in the wrong
    // order and would not match the file.
    QCOMPARE(committed.sha256, sha256(bytes));

    CommittedFile whole;
    // Replaces the existing file in one sequential write, the plain case beside the patched one
    // above, and with the other kind of file.
    QVERIFY(GuardedFile::writeFile(path("doc.bin"), "in order", guard, GuardedFile::Kind::Own, &whole));
    QCOMPARE(whole.sha256, sha256("in order"));
    // Hidden files are listed as well, so a temporary file left by either commit would show up
    // here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.bin"});
}

// Lays out the same small project for each row and then adds at most one obstacle to it. An empty
// setup matches no branch and leaves the project plain.
void WritesTest::prepare(const QString &setup)
{
    writeSet("maps", "rock", 10);
    // The one manifest row fills red and green only and writes out/x.png; the empty fields leave
    // the remaining settings to the program.
    QVERIFY(TestData::writeFile(path("m.csv"), "out,r,g,b,a,alpha,invert,size\nout/x.png,maps/rock_ao.png,maps/rock_roughness.png,,,,,\n"));
    // The preset's name goes into the output's name: the set "rock" becomes out/rock_mine.png,
    // which the rows below expect.
    QVERIFY(TestData::writeFile(path("p.json"), R"({"name": "mine", "channels": {"r": {"role": "occlusion"},
        "g": {"role": "roughness"}, "b": {"role": "metallic", "default": 0}}})"));
    // The folder has to exist before the run, because several setups plant a record, a lock or an
    // output inside it.
    QVERIFY(QDir().mkpath(path("out")));
    QVERIFY(TestData::writeFile(path("other.json"), "someone else's"));
    // Link targets are stored as given and resolved from the link's own folder, so links inside
    // out need "../maps" while those at the top do not. The stale lock names process 999999 on
    // this machine's own host name, so its owner can be looked up here and found gone.
    if (setup == "report fifo")
        QCOMPARE(::mkfifo(qPrintable(path("fifo.json")), 0600), 0);
    else if (setup == "report links")
        QVERIFY(QFile::link("maps/rock_ao.png", path("to-map.json")) && QFile::link("other.json", path("to-other.json")));
    else if (setup == "record link")
        QVERIFY(QFile::link("../maps/rock_ao.png", path("out/.vantrel-keys")));
    else if (setup == "lock fifo")
        QCOMPARE(::mkfifo(qPrintable(path("out/.vantrel-keys.lock")), 0600), 0);
    else if (setup == "lock folder")
        QVERIFY(QDir().mkpath(path("out/.vantrel-keys.lock")));
    else if (setup == "lock link")
        QVERIFY(QFile::link("../maps/rock_ao.png", path("out/.vantrel-keys.lock")));
    else if (setup == "lock stale")
        QVERIFY(TestData::writeFile(path("out/.vantrel-keys.lock"),
                                    "999999\nvantrel-cli\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    else if (setup == "output hard link")
        QCOMPARE(::link(qPrintable(path("maps/rock_ao.png")), qPrintable(path("out/rock_mine.png"))), 0);
    else if (setup == "split")
        QVERIFY(QFile::copy(path("maps/rock_ao.png"), path("t_r.png")));
}

void WritesTest::nothingButWhatIsAskedIsWritten_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // %D stands for the run's folder
    QTest::addColumn<QStringList>("made"); // the files the run may write or replace; "-NAME": removes

    // A manifest run that writes out/x.png and, as the successful row below shows, leaves no
    // record in the folder.
    const QStringList batch{"batch", "m.csv"};
    // A folder run that writes out/rock_mine.png and keeps a record beside it, so the rows about
    // the record and its lock use this one.
    const QStringList folder{"batch-dir", "maps", "--preset-file", "p.json", "-o", "out"};
    // %1 is filled in while the rows are built and %D only in the test; arg() leaves %D alone
    // because no digit follows the percent sign.
    const QString report = QStringLiteral("vantrel-cli: the report '%1' cannot be written: ");
    const QString record = QStringLiteral("vantrel-cli: the record of outputs '%D/out/.vantrel-keys' cannot be written: ");
    const QString packed = QStringLiteral("1 packed, 0 failed\n");

    // With exit code 1 and no files named, the row also demands that out/x.png was not packed: the
    // report's path has to be refused before any output is written.
    QTest::newRow("report over the manifest")
        << "" << batch + QStringList{"--report", "m.csv"} << 1
        << report.arg("m.csv") + "'m.csv' is the manifest this run reads; it is not overwritten\n" << QStringList();
    QTest::newRow("report over a map of the manifest")
        << "" << batch + QStringList{"--report", "maps/rock_ao.png"} << 1
        << report.arg("maps/rock_ao.png") + "'maps/rock_ao.png' is the map '%D/maps/rock_ao.png' this run reads; it is not overwritten\n"
        << QStringList();
    // The "./" makes the spelling differ from the manifest's, so a plain comparison of strings
    // would miss that both are one file.
    QTest::newRow("report over the output")
        << "" << batch + QStringList{"--report", "out/./x.png"} << 1
        << report.arg("out/./x.png") + "'out/./x.png' is an output '%D/out/x.png' of this run; it is not overwritten\n"
        << QStringList();
    QTest::newRow("report over the preset file")
        << "" << folder + QStringList{"--report", "p.json"} << 1
        << report.arg("p.json") + "'p.json' is the preset file this run reads; it is not overwritten\n" << QStringList();
    QTest::newRow("report over a map of the folder")
        << "" << folder + QStringList{"--report", "maps/rock_metallic.png"} << 1
        << report.arg("maps/rock_metallic.png")
               + "'maps/rock_metallic.png' is the map this run reads; it is not overwritten\n"
        << QStringList();
    QTest::newRow("report through a link to a map")
        << "report links" << batch + QStringList{"--report", "to-map.json"} << 1
        << report.arg("to-map.json") + "'to-map.json' is the map '%D/maps/rock_ao.png' this run reads; it is not overwritten\n"
        << QStringList();
    // Opening a FIFO for writing normally blocks until something reads it, so the file's type has
    // to be checked before it is opened or the run would hang.
    QTest::newRow("report on a FIFO")
        << "report fifo" << batch + QStringList{"--report", "fifo.json"} << 1
        << report.arg("fifo.json") + "'fifo.json' is not a regular file; only regular files are replaced\n" << QStringList();
    // A report may go through a link the user named: other.json gets the new bytes and the link
    // itself must stay. The program's own record and lock, in the rows below, may not be links at
    // all.
    QTest::newRow("report through a link to another file")
        << "report links" << batch + QStringList{"--report", "to-other.json"} << 0 << packed
        << QStringList{"out/x.png", "other.json"};

    QTest::newRow("record is a link to a map")
        << "record link" << folder << 1
        << record + "'%D/out/.vantrel-keys' is a symbolic link; Vantrel's own files are never written through one\n"
        << QStringList();
    QTest::newRow("record's lock is a FIFO")
        << "lock fifo" << folder << 1
        << record + "'%D/out/.vantrel-keys.lock' is not a regular file; only regular files are replaced\n" << QStringList();
    QTest::newRow("record's lock is a folder")
        << "lock folder" << folder << 1
        << record + "'%D/out/.vantrel-keys.lock' is not a regular file; only regular files are replaced\n" << QStringList();
    QTest::newRow("record's lock is a link")
        << "lock link" << folder << 1
        << record + "'%D/out/.vantrel-keys.lock' is a symbolic link; Vantrel's own files are never written through one\n"
        << QStringList();
    // The leading minus says the lock must be gone afterwards: the run takes over the dead owner's
    // lock and removes it when done.
    QTest::newRow("record's lock left by a run that died")
        << "lock stale" << folder << 0 << packed
        << QStringList{"out/rock_mine.png", "out/.vantrel-keys", "-out/.vantrel-keys.lock"};
    // The refusal counts as a failure of the one set, so the message has the batch summary's form,
    // and no record is written for a run that packed nothing.
    QTest::newRow("output is a hard link to a map")
        << "output hard link" << folder << 1
        << "0 packed, 1 failed\nset 'rock' (out/rock_mine.png): 'out/rock_mine.png': could not be written: "
           "'out/rock_mine.png' is the map 'maps/rock_ao.png' this run reads; it is not overwritten\n"
        << QStringList();
    QTest::newRow("pack over its own source")
        << "" << QStringList{"pack", "-r", "maps/rock_ao.png", "-g", "maps/rock_roughness.png", "-o", "maps/rock_ao.png"}
        << 1
        << "vantrel-cli: 'maps/rock_ao.png': could not be written: 'maps/rock_ao.png' is the source this run reads; it is "
           "not overwritten\n"
        << QStringList();
    // The output base "t" gives the red channel the name t_r.png, which is the very texture being
    // split.
    QTest::newRow("split over the texture it reads")
        << "split" << QStringList{"split", "t_r.png", "-o", "t"} << 1
        << "vantrel-cli: 't_r.png': could not be written: 't_r.png' is the packed texture this run reads; it is not "
           "overwritten\n"
        << QStringList();
    QTest::newRow("folder run with its record")
        << "" << folder << 0 << packed << QStringList{"out/rock_mine.png", "out/.vantrel-keys"};
}

// Each case through the real program, with a timeout: the exit code, the message, and every
// file before and after, its bytes or its kind. Only the files a case names may change.
void WritesTest::nothingButWhatIsAskedIsWritten()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QStringList, made);
    // Signal 0 sends nothing and only asks whether the process exists. Any error but ESRCH, such
    // as EPERM for another user's process, means it does, and then the planted lock would not be
    // stale.
    if (setup == "lock stale" && (::kill(999999, 0) == 0 || errno != ESRCH))
        QSKIP("process 999999 exists here");
    prepare(setup);
    // Taken after the setup, so the planted links, FIFOs and locks count among the things that
    // must not change.
    const QMap<QString, QByteArray> before = TestData::snapshot(m_dir->path());

    const CliRun result = run(arguments);
    QCOMPARE(result.err, QString(error).replace("%D", m_dir->path()));
    QCOMPARE(result.exitCode, exitCode);

    QMap<QString, QByteArray> after = TestData::snapshot(m_dir->path());
    // Puts each permitted change back to its earlier state so the whole maps can be compared
    // below. A new out/x.png is taken out of the later snapshot again, and a removed lock is put
    // back with its old content.
    for (QString name : made) {
        const bool removed = name.startsWith('-');
        name.remove(0, removed ? 1 : 0);
        QVERIFY2(after.contains(name) != removed, qPrintable(name));
        after.insert(name, before.value(name));
        if (!before.contains(name))
            after.remove(name);
    }
    // Comparing the names first catches stray new files, which the loop over the earlier files
    // would not visit.
    QCOMPARE(after.keys(), before.keys());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key()));
    // Two rows share this setup; only the one that succeeds writes a report. It must have landed
    // in the link's target, with the link still in place.
    if (setup == "report links" && exitCode == 0) {
        QVERIFY(QFileInfo(path("to-other.json")).isSymLink());
        QCOMPARE(QJsonDocument::fromJson(TestData::readFile(path("other.json"))).object().value("exit_code").toInt(), 0);
    }
}

// An 8-bit run and a 16-bit run write one folder; the 16-bit run replaces outputs the 8-bit
// run has committed but not yet recorded. A later 8-bit run with --skip-unchanged packs again
// exactly the outputs the other run replaced.
void WritesTest::racingRunsLeaveNoWrongOutputUnchanged()
{
    constexpr int kSmall = 6;
    // Both folders get the same seeds and so the same maps. The two runs then write the same six
    // output names, while "zz" exists for the 8-bit run alone.
    for (int set = 0; set < kSmall; ++set) {
        const QString base = QStringLiteral("s%1").arg(set);
        writeSet("race/maps", base, quint32(20 + 3 * set));
        writeSet("race/maps16", base, quint32(20 + 3 * set));
    }
    // Packed last: the 8-bit run is stopped while it works on this one.
    writeSet("race/maps", "zz", 90, QSize(3072, 3072));
    const QStringList eight{"batch-dir", "race/maps", "--preset", "gltf-orm", "-o", "race/out"};

    QProcess first;
    first.setWorkingDirectory(m_dir->path());
    // One job packs the sets one after another, so the large one is still ahead when the six small
    // ones have finished.
    first.start(QStringLiteral(VANTREL_CLI_PATH), eight + QStringList{"--jobs", "1", "--progress", "json"});
    QVERIFY(first.waitForStarted());
    // Never 0: that would stop every process of the group, this test and its runner with it.
    const pid_t firstPid = pid_t(first.processId());
    QVERIFY(firstPid > 0);
    // The 8-bit run goes on a few milliseconds at a time, so that it is held as soon as it has
    // packed the small sets, long before the large one is done, however busy the machine.
    QByteArray progress;
    // Counts over all text received so far, so a word split between two reads is still found. Each
    // round ends with SIGSTOP, so the process is held when the loop ends.
    while (progress.count("\"finished\"") < kSmall && first.state() == QProcess::Running) {
        QCOMPARE(::kill(firstPid, SIGCONT), 0);
        first.waitForReadyRead(50);
        QCOMPARE(::kill(firstPid, SIGSTOP), 0);
        progress += first.readAllStandardError();
    }
    QVERIFY2(first.state() == QProcess::Running, "the 8-bit run ended before the other one could race it");
    // Runs to its end while the first process is stopped, replacing the six small outputs that
    // process has already committed.
    const CliRun sixteen = run({"batch-dir", "race/maps16", "--preset", "gltf-orm", "-o", "race/out", "--depth", "16"});
    QCOMPARE(::kill(firstPid, SIGCONT), 0);
    QVERIFY(first.waitForFinished(kRunTimeoutMs));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(sixteen.err, QStringLiteral("6 packed, 0 failed\n"));
    // Four channels of 16 bits make 64 bits a pixel, which shows that the resumed 8-bit run did
    // not write its small outputs a second time.
    QCOMPARE(QImage(path("race/out/s0_gltf-orm.png")).depth(), 64);

    // A run into an empty folder gives the bytes that correct 8-bit outputs must have.
    QCOMPARE(run({"batch-dir", "race/maps", "--preset", "gltf-orm", "-o", "race/fresh"}).exitCode, 0);
    const CliRun again = run(eight + QStringList{"--skip-unchanged"});
    // The six replaced outputs are packed again, and only "zz", which the 16-bit run never
    // touched, counts as unchanged.
    QCOMPARE(again.err, QStringLiteral("6 packed, 0 failed, 1 unchanged\n"));
    QDir out(path("race/out"));
    // Without QDir::Hidden the listing leaves out the record, so only the packed images are
    // compared.
    for (const QString &name : out.entryList(QDir::Files))
        QCOMPARE(TestData::readFile(out.filePath(name)), TestData::readFile(path("race/fresh/" + name)));
    // The repair must have been recorded too: now all 6 + 1 outputs count as unchanged.
    QCOMPARE(run(eight + QStringList{"--skip-unchanged"}).err, QStringLiteral("0 packed, 0 failed, 7 unchanged\n"));
}

void WritesTest::signalLeavesNoTemporaryFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("output");
    // Two output formats with three signals each give six rows, as each format has to clean up
    // after itself.
    for (const char *output : {"out.png", "out.tif"}) {
        QTest::addRow("SIGTERM, %s", output) << int(SIGTERM) << output;
        QTest::addRow("SIGINT, %s", output) << int(SIGINT) << output;
        QTest::addRow("SIGHUP, %s", output) << int(SIGHUP) << output;
    }
}

// A run that a scheduler, `timeout` or the terminal ends while its temporary file exists
// removes it, leaves the old output as it was and ends with status 128 + the signal.
void WritesTest::signalLeavesNoTemporaryFile()
{
    QFETCH(int, signal);
    QFETCH(QString, output);
    // Noise compresses badly, and enlarging it to 8192 makes the write long enough for the
    // temporary file to be caught while it exists.
    writeMap("noise.png", 7, QSize(2048, 2048));
    QVERIFY(TestData::writeFile(path(output), "the old output"));
    QProcess pack;
    pack.setWorkingDirectory(m_dir->path());
    pack.start(QStringLiteral(VANTREL_CLI_PATH), {"pack", "-r", "noise.png", "-g", "noise.png", "-b", "noise.png", "-a",
                                                  "noise.png", "--alpha", "--size", "8192", "--compression", "fast",
                                                  "-o", output});
    QVERIFY(pack.waitForStarted());
    const pid_t pid = pid_t(pack.processId());
    QVERIFY(pid > 0);
    const QDir folder(m_dir->path());
    // Matches the output's name, a dot and exactly six more characters, such as out.png.Ab12Cd;
    // the program's temporary names must keep this form for the test to see them.
    const QStringList temporaries{output + QStringLiteral(".??????")};
    QDeadlineTimer deadline(kRunTimeoutMs);
    while (folder.entryList(temporaries, QDir::Files | QDir::Hidden).isEmpty() && pack.state() == QProcess::Running
           && !deadline.hasExpired())
        QThread::msleep(2);
    // If the pack had already ended, the signal would prove nothing, so that counts as a failure
    // and not as a pass.
    QVERIFY2(pack.state() == QProcess::Running, "the pack ended before its temporary file could be seen");
    QCOMPARE(::kill(pid, signal), 0);
    QVERIFY(pack.waitForFinished(kRunTimeoutMs));
    // A process killed outright by the signal would be reported as CrashExit. NormalExit shows it
    // handled the signal and exited by itself, with 128 + 15 = 143 for SIGTERM.
    QCOMPARE(pack.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pack.exitCode(), 128 + signal);
    QCOMPARE(TestData::readFile(path(output)), QByteArray("the old output"));
    // The list is sorted by name, so the map comes before the output; one leftover temporary file
    // would make it longer.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList({"noise.png", output}));
}

// A record of 150000 outputs, as a long-used shared folder has, is merged by two processes
// at once (within the runs' normal timeout) and keeps every entry.
void WritesTest::largeRecordIsMergedWhole()
{
    constexpr int kEntries = 150000;
    QVERIFY(QDir().mkpath(path("big/out")));
    QByteArray record = "{\"format\": 1, \"outputs\": {";
    for (int index = 0; index < kEntries; ++index) {
        const QByteArray hash = sha256(QByteArray::number(index));
        // Each entry is derived from its index alone: entry 7 is old7.png with size 7 and the hash
        // of "7". The check at the end can so recompute them all without keeping a copy.
        record += (index ? ",\n" : "") + QStringLiteral("\"old%1.png\": {\"key\": \"%2\", \"sha256\": \"%2\", \"size\": %1}")
                                             .arg(index)
                                             .arg(QString::fromLatin1(hash))
                                             .toLatin1();
    }
    record += "}}";
    QVERIFY(TestData::writeFile(path("big/out/.vantrel-keys"), record));
    writeSet("big/maps", "a", 1);
    writeSet("big/maps", "b", 4);

    QList<QProcess *> parts;
    // Both processes are started before either is waited for, so their merges into the one record
    // can overlap. Each shard takes its part of the two sets.
    for (const char *shard : {"1/2", "2/2"}) {
        auto *process = new QProcess(this);
        process->setWorkingDirectory(m_dir->path());
        process->start(QStringLiteral(VANTREL_CLI_PATH),
                       {"batch-dir", "big/maps", "--preset", "gltf-orm", "-o", "big/out", "--shard", shard});
        parts.append(process);
    }
    for (QProcess *process : parts) {
        QVERIFY(process->waitForFinished(kRunTimeoutMs));
        QCOMPARE(process->exitCode(), 0);
    }
    const QJsonObject outputs = recordIn(path("big/out"));
    // The old entries plus one for each of the two sets; a process that wrote back a stale copy of
    // the record would lose the other's entry.
    QCOMPARE(outputs.size(), kEntries + 2);
    for (int index = 0; index < kEntries; ++index) {
        const QJsonObject entry = outputs.value(QStringLiteral("old%1.png").arg(index)).toObject();
        QCOMPARE(entry.value("size").toInt(), index);
        QCOMPARE(entry.value("sha256").toString().toLatin1(), sha256(QByteArray::number(index)));
    }
    // The new entries must hold the hashes of the files really on disk, whichever process wrote
    // them.
    for (const char *name : {"a_gltf-orm.png", "b_gltf-orm.png"})
        QCOMPARE(outputs.value(name).toObject().value("sha256").toString().toLatin1(),
                 sha256(TestData::readFile(path("big/out/") + name)));
    QVERIFY(!QFile::exists(path("big/out/.vantrel-keys.lock")));
}

// Needs no display: this main makes a QCoreApplication, which is enough for QImage and the
// processes used here.
QTEST_GUILESS_MAIN(WritesTest)
#include "tst_writes.moc"
