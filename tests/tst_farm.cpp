/*
 * Checks that a batch gives the same files however it is split and wherever it runs, and that
 * unchanged sets are recognised by content. The sharding and key tests call the classes directly,
 * the header count runs CommandLine in this process, and the others start the command-line program
 * in a shared temporary folder. Maps are noise made from fixed seeds, so a seed stands for a
 * content, and a changed seed for a changed map. Each test works in subfolders of its own, because
 * the folder lasts for the whole run.
 */
#include "cli/CommandLine.h"
#include "cli/ContentKey.h"
#include "cli/Shard.h"
#include "CliProcess.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/SourceImageReader.h"
#include "pack/Preset.h"
#include "TestData.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using Environment = QHash<QString, QString>;

// Every file of a folder but the record of keys, by name, with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    // The map is ordered by name, so two folders compare equal whatever order their files were
    // created in.
    QMap<QString, QByteArray> files;
    // Hidden files are not asked for, which on Unix leaves out names that start with a dot, such
    // as .vantrel-keys.
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files.insert(name, TestData::readFile(QDir(folder).filePath(name)));
    return files;
}

} // namespace

// Running on many processes and machines: parts of a batch, the same bytes wherever it
// runs, content keys, reports.
class FarmTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void everySetInExactlyOneShard_data();
    void everySetInExactlyOneShard();
    void shardFromEnvironment_data();
    void shardFromEnvironment();
    void contentKeyChanges_data();
    void contentKeyChanges();

    void shardsAsProcessesMatchOneRun();
    void sameBytesEverywhere_data();
    void sameBytesEverywhere();
    void skipUnchangedByContent_data();
    void skipUnchangedByContent();
    void reportIsOneJsonDocument();
    void verifyComparesWithAFreshPack_data();
    void verifyComparesWithAFreshPack();
    void infoNamesConstantChannels();
    void headerReadOncePerSource_data();
    void headerReadOncePerSource();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // `wrapper` is a command prefix. env removes the scheduler's variables and then starts the
    // wrapper's own command, so both take effect on the same run.
    CliRun run(const QStringList &arguments, const QStringList &wrapper = {}) const
    {
        // A test run inside a scheduler's task must not take a part of its own.
        return CliProcess::run(arguments, m_dir.path(),
                               QStringList{"env", "-u", "SLURM_ARRAY_TASK_ID", "-u", "JOB_COMPLETION_INDEX"} + wrapper);
    }
    void writeMap(const QString &name, quint32 seed, const QSize &size = QSize(32, 32)) const;
    // A folder of `count` sets of three maps each.
    void writeSets(const QString &folder, int count, const QSize &size) const;

    // One folder serves all tests and data rows. Rows that change files must therefore rebuild or
    // delete their part of it first.
    QTemporaryDir m_dir;
};

void FarmTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Some tests read and write images in this process and not just in a child program, so the
    // formats have to be registered here too.
    ImageFormatPlugins::ensureRegistered();
}

void FarmTest::writeMap(const QString &name, quint32 seed, const QSize &size) const
{
    // Saving an image does not create folders, so the path is made first.
    QVERIFY(QDir().mkpath(QFileInfo(path(name)).absolutePath()));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, seed).save(path(name)));
}

void FarmTest::writeSets(const QString &folder, int count, const QSize &size) const
{
    for (int set = 0; set < count; ++set) {
        const QString base = QStringLiteral("%1/set%2").arg(folder).arg(set, 2, 10, QLatin1Char('0'));
        // The seeds do not repeat within a folder: set 0 gets 1, 2 and 3, set 1 gets 4, 5 and 6. A
        // map taken from the wrong set or role changes the output.
        writeMap(base + "_ao.png", quint32(3 * set + 1), size);
        writeMap(base + "_roughness.png", quint32(3 * set + 2), size);
        writeMap(base + "_metallic.png", quint32(3 * set + 3), size);
    }
}

void FarmTest::everySetInExactlyOneShard_data()
{
    QTest::addColumn<int>("sets");
    QTest::addColumn<int>("count");
    // With 5 sets, the counts above 5 also cover shards that receive nothing.
    for (int count = 1; count <= 64; ++count) {
        QTest::addRow("100 sets, %d shards", count) << 100 << count;
        QTest::addRow("5 sets, %d shards", count) << 5 << count;
    }
    QTest::newRow("no sets, 3 shards") << 0 << 3;
}

// Each set in one part, parts differing by one set at most, and the same parts whatever
// order the plan came in.
void FarmTest::everySetInExactlyOneShard()
{
    QFETCH(int, sets);
    QFETCH(int, count);
    QByteArrayList outputs;
    // The factor scatters the numbers: sets 0, 1 and 2 become 0, 919 and 838. It shares no divisor
    // with 1000, so the names stay distinct for up to 1000 sets. The accented letter brings in
    // bytes outside ASCII.
    for (int set = 0; set < sets; ++set)
        outputs.append(QStringLiteral("out/T\u00e9xture %1.png").arg(set * 7919 % 1000).toUtf8());
    QByteArrayList shuffled = outputs;
    // The order differs from run to run, so the test does not depend on one lucky arrangement.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());

    QList<int> taken(sets, 0);
    QList<QByteArray> fromShuffled;
    // Starts at the largest possible size, so the first part always replaces it or equals it. With
    // no sets both bounds stay 0.
    int smallest = sets;
    int largest = 0;
    // Shards are numbered from 1, as in the K/N form.
    for (int index = 1; index <= count; ++index) {
        const Shard shard{index, count};
        const QList<int> part = shard.select(outputs);
        for (int position : part)
            ++taken[position];
        smallest = std::min(smallest, int(part.size()));
        largest = std::max(largest, int(part.size()));
        QByteArrayList mine;
        for (int position : part)
            mine.append(outputs[position]);
        // The two plans hold the same set at different positions, so the parts are compared by
        // output name and sorted first.
        QByteArrayList theirs;
        for (int position : shard.select(shuffled))
            theirs.append(shuffled[position]);
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        QCOMPARE(theirs, mine);
    }
    // Exactly once: 0 would be a set nobody packs, 2 a set packed by two processes.
    QVERIFY(std::all_of(taken.cbegin(), taken.cend(), [](int times) { return times == 1; }));
    // For example, 100 sets over 64 shards must give 36 parts of two and 28 of one, since 72 + 28
    // = 100.
    QVERIFY(largest - smallest <= 1);
}

void FarmTest::shardFromEnvironment_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<int>("shardCount");
    QTest::addColumn<QString>("expected"); // "K/N", or "error"
    // Builds the variables of a Slurm array task. Leaving out `step` leaves that variable unset,
    // and the rows for 0-3 expect this to work like a step of 1.
    const auto slurm = [](const char *id, const char *minimum, const char *count, const char *step = nullptr) {
        Environment environment{{"SLURM_ARRAY_TASK_ID", id}, {"SLURM_ARRAY_TASK_MIN", minimum},
                                {"SLURM_ARRAY_TASK_COUNT", count}};
        if (step)
            environment.insert("SLURM_ARRAY_TASK_STEP", step);
        return environment;
    };
    QTest::newRow("no scheduler") << Environment{} << 0 << "1/1";
    QTest::newRow("slurm 0-3, task 0") << slurm("0", "0", "4") << 0 << "1/4";
    QTest::newRow("slurm 0-3, task 3") << slurm("3", "0", "4") << 0 << "4/4";
    QTest::newRow("slurm 1-8, task 5") << slurm("5", "1", "8", "1") << 0 << "5/8";
    // The part follows from the distance to the minimum, divided by the step: (20 - 0) / 10 + 1 =
    // 3 of 4. The next row gives (11 - 5) / 3 + 1 = 3 of 3.
    QTest::newRow("slurm 0-30:10, task 20") << slurm("20", "0", "4", "10") << 0 << "3/4";
    QTest::newRow("slurm 5-11:3, task 11") << slurm("11", "5", "3", "3") << 0 << "3/3";
    // An uneven list cannot be turned into parts: task 5 would be (5 - 1) / 1 + 1 = 5 of 3. It has
    // to be refused, or sets would be packed twice or not at all.
    QTest::newRow("slurm 1,4,5 (no step), task 5") << slurm("5", "1", "3", "1") << 0 << "error";
    // 15 lies between two steps of 10, so it belongs to no part.
    QTest::newRow("slurm 0-30:10, task off the step") << slurm("15", "0", "4", "10") << 0 << "error";
    QTest::newRow("slurm task below the minimum") << slurm("0", "1", "4") << 0 << "error";
    QTest::newRow("slurm count missing") << Environment{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "0"}}
                                         << 0 << "error";
    QTest::newRow("slurm id not a number") << slurm("x", "0", "4") << 0 << "error";
    // The Kubernetes index counts from 0, so index 0 of 4 is part 1/4 and index 4 is already out
    // of range.
    QTest::newRow("kubernetes index 0 of 4") << Environment{{"JOB_COMPLETION_INDEX", "0"}} << 4 << "1/4";
    QTest::newRow("kubernetes index 3 of 4") << Environment{{"JOB_COMPLETION_INDEX", "3"}} << 4 << "4/4";
    QTest::newRow("kubernetes index 4 of 4") << Environment{{"JOB_COMPLETION_INDEX", "4"}} << 4 << "error";
    QTest::newRow("kubernetes count without index") << Environment{} << 4 << "error";
    // An index without a count does not say how many parts there are, so the whole batch is taken
    // as 1/1.
    QTest::newRow("kubernetes index without count") << Environment{{"JOB_COMPLETION_INDEX", "2"}} << 0 << "1/1";
    // The explicit count selects the index variable, giving 2/2. The Slurm task id is ignored,
    // although on its own, without minimum and count, it would be an error.
    QTest::newRow("--shard-count wins over slurm")
        << Environment{{"JOB_COMPLETION_INDEX", "1"}, {"SLURM_ARRAY_TASK_ID", "0"}} << 2 << "2/2";
}

void FarmTest::shardFromEnvironment()
{
    QFETCH(Environment, environment);
    QFETCH(int, shardCount);
    QFETCH(QString, expected);
    // Starts as 7/9, which no row expects, so a call that reports success without filling the
    // shard in is noticed.
    Shard shard{7, 9};
    const Result read = Shard::fromEnvironment(environment, shardCount, &shard);
    QCOMPARE(read ? shard.text() : QStringLiteral("error"), expected);
    // A reason must be present exactly when reading failed.
    QCOMPARE(read.reason().isEmpty(), read.ok());
}

void FarmTest::contentKeyChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("repacks");
    // These changes alter the bytes or the meaning of the output and must give a new key; those in
    // the second list must not.
    for (const char *change : {"a map's content", "a map's component", "an inversion", "alpha", "the size",
                               "the compression", "a constant", "a map added", "the output format",
                               "the preset's layout", "the program's version"})
        QTest::newRow(change) << change << true;
    for (const char *change : {"nothing", "the map touched", "the map copied elsewhere", "the preset's description",
                               "the output's folder"})
        QTest::newRow(change) << change << false;
}

// Which changes make a new key (and so a new pack) and which leave it as it was.
void FarmTest::contentKeyChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, repacks);
    // Both maps are written again for each row, because the row that changes a map's content
    // leaves other bytes in the shared folder.
    writeMap("key/ao.png", 1);
    writeMap("key/rough.png", 2);
    PackRequest request;
    request.sources[0].file = path("key/ao.png");
    request.sources[1].file = path("key/rough.png");
    request.sources[2].constant = 0;
    request.output = path("key/out.png");
    Preset preset;
    const Result parsed = Preset::parse(R"({"name": "p", "description": "one", "channels": {"r": {"role": "occlusion"},
                              "g": {"role": "roughness"}, "b": {"role": "metallic", "default": 0}}})",
                                        "p.json", &preset);
    QVERIFY2(parsed, qPrintable(parsed.reason()));
    // The inputs are digested anew on each call, so a map changed on disk between two calls is
    // seen although the request still names the same path.
    const auto keyOf = [&](const PackRequest &each, const Preset &layout, const QString &version) {
        return ContentKey::of(each, ContentKey::digestInputs(each), ContentKey::presetContent(layout), version);
    };
    const QByteArray before = keyOf(request, preset, "1.0.0");
    QVERIFY(!before.isEmpty());

    // The change is made on copies. `before` was computed from the originals, and the two keys
    // differ by this one change.
    PackRequest changed = request;
    Preset layout = preset;
    QString version = QStringLiteral("1.0.0");
    if (change == "a map's content") {
        writeMap("key/rough.png", 3);
    } else if (change == "a map's component") {
        changed.sources[1].component = TextureChannel::Green;
    } else if (change == "an inversion") {
        changed.inverted[1] = true;
    } else if (change == "alpha") {
        changed.useAlpha = true;
    } else if (change == "the size") {
        changed.size = QSize(16, 16);
    } else if (change == "the compression") {
        changed.compression = PngWriter::Compression::Small;
    } else if (change == "a constant") {
        changed.sources[2].constant = 1;
    } else if (change == "a map added") {
        // The slot is replaced as a whole, so that the constant set above does not remain next to
        // the file.
        changed.sources[2] = SlotSource();
        changed.sources[2].file = path("key/ao.png");
    } else if (change == "the output format") {
        // The folder and base name stay the same; the suffix alone asks for another format.
        changed.output = path("key/out.tga");
    } else if (change == "the preset's layout") {
        layout.channels[2].fill = 255;
    } else if (change == "the program's version") {
        version = QStringLiteral("1.0.1");
    } else if (change == "the map touched") {
        // Qt sets a file's time only while the file is open. Nothing is written, so the content
        // stays as it was.
        QFile file(path("key/ao.png"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(3), QFileDevice::FileModificationTime));
    } else if (change == "the map copied elsewhere") {
        // QFile::copy refuses to replace an existing file, so a copy from an earlier run of this
        // row is removed first.
        QFile::remove(path("key/copy.png"));
        QVERIFY(QFile::copy(path("key/ao.png"), path("key/copy.png")));
        changed.sources[0].file = path("key/copy.png");
    } else if (change == "the preset's description") {
        layout.description = QStringLiteral("two");
    } else if (change == "the output's folder") {
        changed.output = path("elsewhere/out.png");
    }
    QCOMPARE(keyOf(changed, layout, version) != before, repacks);
}

// Three parts run at once, as three processes writing into one folder, make the files one
// run makes, and their record lets a later run skip every set.
void FarmTest::shardsAsProcessesMatchOneRun()
{
    // Eleven sets do not divide evenly by three, so the parts are of unequal size: 4, 4 and 3.
    writeSets("farm", 11, QSize(48, 48));
    const CliRun whole = run({"batch-dir", "farm", "--preset", "gltf-orm", "-o", "whole"});
    QCOMPARE(whole.exitCode, 0);
    QCOMPARE(filesIn(path("whole")).size(), 11);

    QList<QProcess *> parts;
    for (int index = 1; index <= 3; ++index) {
        auto *process = new QProcess(this);
        process->setWorkingDirectory(m_dir.path());
        // start() returns at once, so all three processes are under way before the first is waited
        // for. They really do compete for the folder and its record of keys.
        process->start(QStringLiteral(VANTREL_CLI_PATH),
                       {"batch-dir", "farm", "--preset", "gltf-orm", "-o", "parts", "--jobs", "1", "--shard",
                        QStringLiteral("%1/3").arg(index)});
        parts.append(process);
    }
    for (QProcess *process : parts) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitCode(), 0);
    }
    QCOMPARE(filesIn(path("parts")), filesIn(path("whole")));

    // This run has no shard and sees all 11 sets. Finding every one unchanged proves that no
    // process overwrote the keys another had recorded.
    const CliRun again = run({"batch-dir", "farm", "--preset", "gltf-orm", "-o", "parts", "--skip-unchanged"});
    QCOMPARE(again.err, QStringLiteral("0 packed, 0 failed, 11 unchanged\n"));
    // The lock that guards the record must not outlive the processes.
    QVERIFY(!QFile::exists(path("parts/.vantrel-keys.lock")));
}

void FarmTest::sameBytesEverywhere_data()
{
    QTest::addColumn<QStringList>("wrapper");
    QTest::addColumn<QString>("jobs");
    // A bare env changes nothing and simply starts what follows it, so these rows vary the number
    // of jobs alone.
    QTest::newRow("--jobs 1") << QStringList{"env"} << "1";
    QTest::newRow("--jobs 8") << QStringList{"env"} << "8";
    // taskset ties the process to one core, so three jobs have to take turns on it.
    QTest::newRow("one core") << QStringList{"taskset", "-c", "0"} << "3";
    // Turkish has its own upper and lower case for the letter i, which upsets code that changes
    // the case of suffixes or keywords by locale.
    QTest::newRow("Turkish locale, far time zone")
        << QStringList{"env", "LC_ALL=tr_TR.UTF-8", "LANG=tr_TR.UTF-8", "TZ=Pacific/Kiritimati"} << "8";
    QTest::newRow("C locale, negative time zone") << QStringList{"env", "LC_ALL=C", "TZ=America/St_Johns"} << "2";
}

// PNG (large enough for several strips), TGA and BMP outputs, byte for byte as a run with
// the default jobs, locale and time zone writes them.
void FarmTest::sameBytesEverywhere()
{
    QFETCH(QStringList, wrapper);
    QFETCH(QString, jobs);
    // The first row to run makes the reference and later rows reuse it, so each row can also be
    // run alone.
    if (!QFile::exists(path("same/manifest.csv"))) {
        writeMap("same/a.png", 41, QSize(900, 700));
        writeMap("same/b.png", 42, QSize(900, 700));
        writeMap("same/c.png", 43, QSize(900, 700));
        // The three lines differ in more than format: one has alpha and an inverted channel, one a
        // constant, and one an inversion, a fractional constant and a size of its own.
        QVERIFY(TestData::writeFile(path("same/manifest.csv"), "out,r,g,b,a,alpha,invert,size\n"
                                                             "ref/x.png,a.png,b.png,c.png,a.png,yes,g,\n"
                                                             "ref/y.tga,c.png,=128,a.png,,,,\n"
                                                             "ref/z.bmp,b.png,a.png,=0.5,,,b,300x200\n"));
        QVERIFY(QDir().mkpath(path("same/ref")));
        QCOMPARE(run({"batch", "same/manifest.csv"}).exitCode, 0);
        // Four channels of 900 x 700 pixels are 2,520,000 bytes of noise, which hardly shrinks.
        // The check makes sure the PNG is still large enough to be split up for encoding.
        QVERIFY(TestData::readFile(path("same/ref/x.png")).size() > 2 * 1024 * 1024);
    }
    QByteArray manifest = TestData::readFile(path("same/manifest.csv"));
    QVERIFY(TestData::writeFile(path("same/again.csv"), manifest.replace("ref/", "again/")));
    // Removes the files of the row before, which could otherwise hide an output that this run
    // failed to write.
    QDir(path("same/again")).removeRecursively();
    QVERIFY(QDir().mkpath(path("same/again")));
    const CliRun again = run({"batch", "same/again.csv", "--jobs", jobs}, wrapper);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(filesIn(path("same/again")), filesIn(path("same/ref")));
}

void FarmTest::skipUnchangedByContent_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing") << "nothing" << 0 << "0 packed, 0 failed, 1 unchanged\n";
    QTest::newRow("maps touched") << "touch" << 0 << "0 packed, 0 failed, 1 unchanged\n";
    QTest::newRow("preset changed") << "preset" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("option changed") << "option" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("record deleted") << "record" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("record damaged") << "damaged" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("map removed") << "removed" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("map added") << "added" << 0 << "1 packed, 0 failed\n";
    // The replacement gets a date five years back. A check that merely looked for maps newer than
    // the output would miss it.
    QTest::newRow("map replaced by an older one") << "older" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("output cut") << "cut" << 0 << "1 packed, 0 failed\n";
    QTest::newRow("output is a folder") << "folder" << 1 << "0 packed, 1 failed\n";
    QTest::newRow("output is a FIFO") << "fifo" << 1 << "0 packed, 1 failed\n";
}

// A set is skipped only when its output is exactly what its current maps, preset and
// options make; the output then keeps its bytes. Otherwise it is packed again (or, for an
// output that is not a regular file, fails with a reason).
void FarmTest::skipUnchangedByContent()
{
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    // Each row starts from nothing, as most of them damage the maps, the record or the output.
    QDir(path("skip")).removeRecursively();
    writeMap("skip/maps/rock_ao.png", 51);
    writeMap("skip/maps/rock_roughness.png", 52);
    // Kept outside skip/maps, so the batch does not pick it up until the "older" row copies it in.
    writeMap("skip/other/rock_roughness.png", 53);
    const QByteArray presetOne = R"({"name": "mine", "channels": {"r": {"role": "occlusion", "default": 255},
        "g": {"role": "roughness"}, "b": {"role": "metallic", "default": 0}}})";
    QVERIFY(TestData::writeFile(path("skip/mine.json"), presetOne));
    const QStringList batch{"batch-dir", "skip/maps", "--preset-file", "skip/mine.json", "-o", "skip/out"};
    // The first run writes both the output and the record of keys that the later run consults.
    QCOMPARE(run(batch).exitCode, 0);
    const QString output = path("skip/out/rock_mine.png");
    const QByteArray packed = TestData::readFile(output);
    QVERIFY(!packed.isEmpty());

    QStringList options;
    if (change == "touch") {
        for (const char *map : {"skip/maps/rock_ao.png", "skip/maps/rock_roughness.png"}) {
            QFile file(path(map));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
        }
    } else if (change == "preset") {
        // replace() changes the array it is called on, hence the copy. The pattern matches blue's
        // default alone, because occlusion's begins with 255.
        QVERIFY(TestData::writeFile(path("skip/mine.json"), QByteArray(presetOne).replace("\"default\": 0", "\"default\": 9")));
    } else if (change == "option") {
        options = QStringList{"--compression", "small"};
    } else if (change == "record") {
        QVERIFY(QFile::remove(path("skip/out/.vantrel-keys")));
    } else if (change == "damaged") {
        // A record cut off in the middle must count as no record: the set is packed again and the
        // run does not fail.
        QVERIFY(TestData::writeFile(path("skip/out/.vantrel-keys"), "{\"format\": 1, \"outp"));
    } else if (change == "removed") {
        // Occlusion has a default in the preset, so the set can still be packed without this map,
        // but with other content.
        QVERIFY(QFile::remove(path("skip/maps/rock_ao.png")));
    } else if (change == "added") {
        writeMap("skip/maps/rock_metallic.png", 54);
    } else if (change == "older") {
        QVERIFY(QFile::remove(path("skip/maps/rock_roughness.png")));
        QVERIFY(QFile::copy(path("skip/other/rock_roughness.png"), path("skip/maps/rock_roughness.png")));
        QFile file(path("skip/maps/rock_roughness.png"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addYears(-5), QFileDevice::FileModificationTime));
    } else if (change == "cut") {
        // The inputs and the record still agree here. Only a look at the output itself shows that
        // it is no longer what was written.
        QVERIFY(TestData::writeFile(output, packed.left(50)));
    } else if (change == "folder") {
        QVERIFY(QFile::remove(output));
        QVERIFY(QDir().mkpath(output));
    } else if (change == "fifo") {
#ifdef Q_OS_UNIX
        QVERIFY(QFile::remove(output));
        // Opening a FIFO for reading waits until someone writes to it. The program has to look at
        // the type first, or this row would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
#else
        QSKIP("no FIFOs in this system's folders");
#endif
    }
    const CliRun again = run(batch + options + QStringList{"--skip-unchanged"});
    QCOMPARE(again.exitCode, exitCode);
    // Just the beginning is compared, since a failure adds its reason after the summary.
    QVERIFY2(again.err.startsWith(summary), qPrintable(again.err));
    if (change == "nothing" || change == "touch") {
        QCOMPARE(TestData::readFile(output), packed);
    } else if (exitCode == 0) {
        // What a first run with the changed inputs writes.
        QDir(path("skip/fresh")).removeRecursively();
        QStringList fresh = batch + options;
        // Replaces the value after -o, so the same command writes into an empty folder that has no
        // record.
        fresh[fresh.indexOf("skip/out")] = QStringLiteral("skip/fresh");
        QCOMPARE(run(fresh).exitCode, 0);
        QCOMPARE(TestData::readFile(output), TestData::readFile(path("skip/fresh/rock_mine.png")));
        // Packing again must also renew the record, or the set would be packed on each later run.
        QCOMPARE(run(batch + options + QStringList{"--skip-unchanged"}).err,
                 QStringLiteral("0 packed, 0 failed, 1 unchanged\n"));
    } else {
        QVERIFY2(again.err.contains("rock_mine.png") && again.err.contains("not a regular file"), qPrintable(again.err));
    }
}

// The report of a batch with a packed, a skipped and a failed set, read as a script would.
void FarmTest::reportIsOneJsonDocument()
{
    writeSets("report", 2, QSize(16, 16));
    writeMap("report/broken_ao.png", 61); // no roughness: cannot be packed
    const QStringList batch{"batch-dir", "report", "--preset", "gltf-orm", "-o", "report-out"};
    // Part 1/2 takes the first and third set by output path, which are broken and set01. It exits
    // with 1 because broken fails, yet set01 is packed and recorded for the next run.
    QCOMPARE(run(batch + QStringList{"--shard", "1/2"}).exitCode, 1);
    const CliRun result = run(batch + QStringList{"--skip-unchanged", "--report", "report.json", "--progress", "json"});
    QCOMPARE(result.exitCode, 1);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(TestData::readFile(path("report.json")), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject root = document.object();
    QCOMPARE(root.value("program").toString(), QStringLiteral("vantrel-cli"));
    QCOMPARE(root.value("command").toString(), QStringLiteral("batch-dir"));
    QCOMPARE(root.value("exit_code").toInt(), 1);
    // The report is of the second run, which was given no shard and so counts as 1/1.
    QCOMPARE(root.value("shard").toObject().value("count").toInt(), 1);
    const QJsonArray sets = root.value("sets").toArray();
    QCOMPARE(sets.size(), 3);
    // Looked up by name, so the test does not depend on the order in which the sets are reported.
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue &set : sets)
        byName.insert(set.toObject().value("name").toString(), set.toObject());
    QCOMPARE(byName.value("broken").value("status").toString(), QStringLiteral("failed"));
    QVERIFY(byName.value("broken").value("reason").toString().contains("roughness"));
    // Shard 1/2 of broken, set00, set01 (by output path) packed set01 already.
    QCOMPARE(byName.value("set01").value("status").toString(), QStringLiteral("skipped"));
    QCOMPARE(byName.value("set00").value("status").toString(), QStringLiteral("packed"));
    const QJsonObject packed = byName.value("set00");
    QCOMPARE(packed.value("output").toString(), QStringLiteral("report-out/set00_gltf-orm.png"));
    // JSON numbers are read as doubles, which hold whole numbers of this size exactly.
    QCOMPARE(qint64(packed.value("bytes").toDouble()), QFileInfo(path("report-out/set00_gltf-orm.png")).size());
    QVERIFY(packed.value("milliseconds").toDouble() >= 0);
    const QJsonArray inputs = packed.value("inputs").toArray();
    QCOMPARE(inputs.size(), 3);
    const QJsonObject ao = inputs.at(0).toObject();
    QCOMPARE(ao.value("path").toString(), QStringLiteral("report/set00_ao.png"));
    QCOMPARE(qint64(ao.value("size").toDouble()), QFileInfo(path("report/set00_ao.png")).size());
    // The digest is that of the file's bytes as stored, not of the decoded pixels, so a script can
    // check it with an ordinary hashing tool.
    QCOMPARE(ao.value("sha256").toString().toLatin1(),
             QCryptographicHash::hash(TestData::readFile(path("report/set00_ao.png")), QCryptographicHash::Sha256).toHex());

    const QJsonObject totals = root.value("totals").toObject();
    QCOMPARE(totals.value("sets").toInt(), 3);
    QCOMPARE(totals.value("packed").toInt(), 1);
    QCOMPARE(totals.value("skipped").toInt(), 1);
    QCOMPARE(totals.value("failed").toInt(), 1);
    // The total also counts the skipped set's file: it is the size of the outputs present, not of
    // those written in this run.
    QCOMPARE(qint64(totals.value("bytes").toDouble()),
             QFileInfo(path("report-out/set00_gltf-orm.png")).size() + QFileInfo(path("report-out/set01_gltf-orm.png")).size());

    // One JSON line a set on the error stream, before the summary.
    const QStringList lines = result.err.split('\n');
    // Guards the indexing below, which reaches lines[3].
    QVERIFY(lines.size() > 3);
    for (int index = 0; index < 3; ++index) {
        const QJsonObject line = QJsonDocument::fromJson(lines[index].toUtf8()).object();
        // The counter follows the order of finishing and must read 1, 2, 3, whichever set each
        // line is about.
        QCOMPARE(line.value("finished").toInt(), index + 1);
        QCOMPARE(line.value("total").toInt(), 3);
        QVERIFY(byName.contains(line.value("name").toString()));
    }
    QCOMPARE(lines[3], QStringLiteral("1 packed, 1 failed, 1 unchanged"));
}

void FarmTest::verifyComparesWithAFreshPack_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    const QString file = QStringLiteral("'verify/packed.png': ");
    QTest::newRow("matching") << "none" << QStringList() << 0 << QString();
    QTest::newRow("matching, preset form") << "none" << QStringList{"preset"} << 0 << QString();
    // Flipping the top bit moves a value by exactly 128, up or down, which is the difference the
    // message must name.
    QTest::newRow("one channel changed")
        << "green" << QStringList() << 1 << file + "channel g: 1 pixels differ by more than 0, by up to 128\n";
    // The damaged area is 32 x 16 = 512 pixels. Green is untouched there, so it must not be
    // mentioned.
    QTest::newRow("lossy copy") << "lossy" << QStringList() << 1
                                << file + "channel r: 512 pixels differ by more than 0, by up to 2\n"
                                   + file + "channel b: 512 pixels differ by more than 0, by up to 2\n";
    QTest::newRow("lossy copy within the tolerance") << "lossy" << QStringList{"--tolerance", "2"} << 0 << QString();
    // Red is off by 2 in all 512 pixels. Blue is off by 1 in even columns and 2 in odd ones, so
    // half of them, 256, exceed a tolerance of 1.
    QTest::newRow("lossy copy beyond the tolerance")
        << "lossy" << QStringList{"--tolerance", "1"} << 1
        << file + "channel r: 512 pixels differ by more than 1, by up to 2\n"
           + file + "channel b: 256 pixels differ by more than 1, by up to 2\n";
}

// verify packs the sources again and names each channel that differs, with its count of
// differing pixels and the largest difference.
void FarmTest::verifyComparesWithAFreshPack()
{
    QFETCH(QString, change);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    writeMap("verify/rock_ao.png", 71);
    writeMap("verify/rock_roughness.png", 72);
    const QStringList sources{"-r", "verify/rock_ao.png", "-g", "verify/rock_roughness.png", "-b", "=0"};
    QCOMPARE(run(QStringList{"pack"} + sources + QStringList{"-o", "verify/packed.png"}).exitCode, 0);
    QImage image(path("verify/packed.png"));
    // Fixes the layout at three bytes a pixel, which the pointer arithmetic below relies on.
    image = image.convertToFormat(QImage::Format_RGB888);
    if (change == "green") {
        // Row 5, pixel 7, whose bytes start at 3 * 7 = 21.
        uchar *pixel = image.scanLine(5) + 3 * 7;
        pixel[1] ^= 0x80;
    } else if (change == "lossy") {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                uchar *pixel = image.scanLine(y) + 3 * x;
                // Moves towards the middle, so it never leaves the range of a byte: 127 becomes
                // 129 and 128 becomes 126. Each value changes by exactly 2.
                pixel[0] = uchar(pixel[0] > 127 ? pixel[0] - 2 : pixel[0] + 2);
                // Blue was packed as constant 0, so it becomes 1 or 2 and cannot overflow.
                pixel[2] = uchar(pixel[2] + 1 + (x % 2));
            }
        }
    }
    // Saved again even when nothing was changed. The matching rows thus pass on equal pixels,
    // although another encoder may have written the bytes.
    QVERIFY(image.save(path("verify/packed.png")));
    QStringList arguments{"verify", "verify/packed.png"};
    // "preset" is a mark for this test and is not passed to the program. Metallic is not given in
    // this form, so a match also needs the preset to fill blue with 0.
    if (options.contains("preset"))
        arguments += QStringList{"--preset", "gltf-orm", "--ao", "verify/rock_ao.png", "--roughness",
                                 "verify/rock_roughness.png"};
    else
        arguments += options + sources;
    const CliRun result = run(arguments);
    QCOMPARE(result.err, err);
    QCOMPARE(result.exitCode, exitCode);
}

void FarmTest::infoNamesConstantChannels()
{
    writeMap("info/ao.png", 81);
    QCOMPARE(run({"pack", "-r", "info/ao.png", "-g", "=128", "-b", "=0", "-o", "info/packed.png"}).exitCode, 0);
    const CliRun text = run({"info", "info/packed.png"});
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.out.split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("info/packed.png: 32 x 32, RGB, 8 bits a channel"));
    // The red map is noise, so the line's beginning is checked and its figures are left open.
    QVERIFY(lines.value(1).startsWith(QStringLiteral("  r     min ")));
    QCOMPARE(lines.value(2), QStringLiteral("  g     constant 128"));
    QCOMPARE(lines.value(3), QStringLiteral("  b     constant 0"));

    const CliRun json = run({"info", "info/packed.png", "--json"});
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(root.value("width").toInt(), 32);
    QCOMPARE(root.value("bits").toInt(), 8);
    const QJsonArray channels = root.value("channels").toArray();
    QCOMPARE(channels.size(), 3);
    QCOMPARE(channels.at(0).toObject().value("constant").toBool(), false);
    QCOMPARE(channels.at(1).toObject().value("constant").toBool(), true);
    // A constant channel has its own value as its mean, exactly.
    QCOMPARE(channels.at(1).toObject().value("mean").toDouble(), 128.0);
    QCOMPARE(run({"info", "info/missing.png"}).exitCode, 1);
}

void FarmTest::headerReadOncePerSource_data()
{
    QTest::addColumn<QStringList>("arguments"); // relative paths are in the row's own folder
    QTest::addColumn<int>("sources"); // each set's distinct files, summed over the sets
    // These arguments name no absolute path, so they work in whichever row's folder is current.
    const QStringList folder{"batch-dir", ".", "--preset", "gltf-orm", "-o", "out"};
    // Three slots, but the ao map fills two of them, which leaves 2 distinct files.
    QTest::newRow("pack") << QStringList{"pack", "-r", "set00_ao.png", "-g", "set00_roughness.png", "-b",
                                         "set00_ao.png:g", "-o", "out/packed.png"}
                          << 2;
    QTest::newRow("pack --preset") << QStringList{"pack", "--preset", "gltf-orm", "--ao", "set00_ao.png", "--roughness",
                                                  "set00_roughness.png", "--metallic", "set00_metallic.png", "-o",
                                                  "out/packed.png"}
                                   << 3;
    QTest::newRow("batch-dir") << folder << 6;
    QTest::newRow("batch-dir --dry-run") << folder + QStringList{"--dry-run"} << 6;
    QTest::newRow("batch-dir --skip-unchanged") << folder + QStringList{"--skip-unchanged", "--jobs", "2"} << 6;
    // The first line of the manifest uses the ao map twice and counts 2, the second has three
    // maps, so 2 + 3 = 5. The count is per set and not per slot.
    QTest::newRow("batch") << QStringList{"batch", "manifest.csv"} << 5;
}

// Planning, checking, budgeting and decoding a source share one reading of its header.
void FarmTest::headerReadOncePerSource()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, sources);
    // The row's name gives each one its own folder, so an output of one row cannot influence
    // another.
    const QString folder = path(QStringLiteral("reads/%1").arg(QTest::currentDataTag()));
    writeSets(QStringLiteral("reads/%1").arg(QTest::currentDataTag()), 2, QSize(32, 32));
    QVERIFY(QDir(folder).mkpath("out"));
    QVERIFY(TestData::writeFile(folder + "/manifest.csv", "out,r,g,b,a,alpha,invert,size\n"
                                                          "out/one.png,set00_ao.png,set00_roughness.png,set00_ao.png,,,,\n"
                                                          "out/two.png,set01_ao.png,set01_roughness.png,set01_metallic.png,,,,\n"));
    const QString current = QDir::currentPath();
    // The command runs inside this process, so its relative paths are resolved against the test's
    // own current folder.
    QVERIFY(QDir::setCurrent(folder));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The counter is a running total for the process. The difference isolates this command, and a
    // child process could not be measured this way.
    const qint64 before = SourceImageReader::headerReads();
    const int exitCode = CommandLine(outStream, errStream).run(QStringList{"vantrel-cli"} + arguments);
    const qint64 reads = SourceImageReader::headerReads() - before;
    // Restored before the checks, because a failing QVERIFY leaves the method at once and later
    // rows would start in the wrong folder.
    QVERIFY(QDir::setCurrent(current));
    QVERIFY2(exitCode == CommandLine::Success, qPrintable(err));
    QCOMPARE(reads, qint64(sources));
}

QTEST_MAIN(FarmTest)
#include "tst_farm.moc"
