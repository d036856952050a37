// The pack layer's parsers and the drop layout, in process: each row one text and what it
// must give, or the reason it must fail with.
#include "BrokenPresets.h"
#include "cli/Manifest.h"
#include "cli/MapFolder.h"
#include "cli/CommandLine.h"
#include "cli/ManualPage.h"
#include "cli/PackArguments.h"
#include "cli/ProgressLine.h"
#include "pack/DropLayout.h"
#include "pack/MapRoles.h"
#include "pack/PresetLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A slot as the tables write it: "file:c" (the file's name and component), "=V" or "-".
QString slotText(const PackRequest &request, int index)
{
    // The sources and inverted arrays run in parallel, both indexed by channel: 0 is red, 3 is
    // alpha.
    const SlotSource &source = request.sources[size_t(index)];
    // A constant returns before the inversion flag is read, so it never shows a "~". In the "full
    // row" manifest case b is both =0.5 and listed as inverted, and the expected text is plain
    // "=128".
    if (source.isConstant())
        return QStringLiteral("=%1").arg(source.constant);
    if (source.file.isEmpty())
        return QStringLiteral("-");
    // The folder is dropped so that expectations don't depend on where the files lie, as the
    // temporary folder of folderPlan() differs from run to run. Component 2 picks the third letter
    // of "rgba", giving "orm.png:b".
    const QString text = QStringLiteral("%1:%2").arg(QFileInfo(source.file).fileName()).arg(QStringLiteral("rgba").at(int(source.component)));
    return request.inverted[size_t(index)] ? QLatin1Char('~') + text : text;
}

// "out.png r g b a [alpha] [WxH] [16-bit]", each slot as slotText() gives it, "~" before an inverted one.
QString requestText(const PackRequest &request)
{
    QStringList parts{QFileInfo(request.output).fileName()};
    // All four slots are written even without alpha output, so an RGB request ends its slots with
    // "-" for the fourth.
    for (int index = 0; index < 4; ++index)
        parts.append(slotText(request, index));
    if (request.useAlpha)
        parts.append(QStringLiteral("alpha"));
    // A default QSize is invalid, which is how a request without a size leaves this part out.
    if (request.size.isValid())
        parts.append(QStringLiteral("%1x%2").arg(request.size.width()).arg(request.size.height()));
    // 8 bits goes unwritten, so rows state a depth just where it differs, as "16-bit" does.
    if (request.depth != 8)
        parts.append(QStringLiteral("%1-bit").arg(request.depth));
    return parts.join(QLatin1Char(' '));
}

// The output suffixes of every preset the library knows.
QStringList outputSuffixes(const PresetLibrary &library)
{
    // MapFolder::plan() takes these to tell earlier results from source maps: "Rock_gltf-orm.png"
    // is listed under outputs and not as a map of the Rock set.
    QStringList suffixes;
    for (const Preset &preset : library.presets())
        suffixes.append(preset.suffix);
    return suffixes;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name plus "_data". A new table therefore needs both slots declared here, and
// each QFETCH must repeat the name and type of its addColumn. A failed check leaves the current
// row's function, and the next row still runs.
class ParsersTest : public QObject
{
    Q_OBJECT

private slots:
    void progressLine_data();
    void progressLine();
    void manualPageHasASectionPerCommand();
    void roleMatch_data();
    void roleMatch();
    void packSource_data();
    void packSource();
    void presetDrop_data();
    void presetDrop();
    void manifest_data();
    void manifest();
    void preset_data();
    void preset();
    void folderPlan_data();
    void folderPlan();
    // Has no _data partner, so it runs once.
    void folderPlanOfNoFolder();
};

void ParsersTest::roleMatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("base");
    // The role word found somewhere other than the end of the name, in lower case; empty when the
    // end itself gave a role.
    QTest::addColumn<QString>("earlier");
    QTest::newRow("suffix") << "Rock_AO.png" << "occlusion" << "Rock" << "";
    // A capital letter starts a word just as a separator does, so "PlateMetallic" splits into
    // "Plate" and "Metallic".
    QTest::newRow("capitals") << "PlateMetallic.png" << "metallic" << "Plate" << "";
    // Both words belong to the role, so the base is "wall" and not "wall_ambient".
    QTest::newRow("two words") << "wall_ambient_occlusion.tga" << "occlusion" << "wall" << "";
    // Gloss is reported as smoothness, a role of its own. Turning it into roughness is left to the
    // layout, which marks the slot as inverted.
    QTest::newRow("stand-in") << "brick-gloss.png" << "smoothness" << "brick" << "";
    QTest::newRow("none") << "photo.png" << "" << "" << "";
    QTest::newRow("role word in the material's name") << "metal_plate_diff_1k.png" << "" << "" << "metal";
    // "4k" ends the name, so "AO" does not count as the role and is handed back through earlier.
    QTest::newRow("role word before a resolution") << "Rock_AO_4k.png" << "" << "" << "ao";
    // "Metal" also occurs here, but a role at the end wins and earlier stays empty.
    QTest::newRow("material name and role") << "MetalPlate_Roughness.png" << "roughness" << "MetalPlate" << "";
}

void ParsersTest::roleMatch()
{
    QFETCH(QString, name);
    QFETCH(QString, role);
    QFETCH(QString, base);
    QFETCH(QString, earlier);
    const MapRoles::Match match = MapRoles::match(name);
    QCOMPARE(match.role, role);
    QCOMPARE(match.earlier, earlier);
    // The base has no agreed value when no role was matched, so those rows leave it unchecked.
    if (!role.isEmpty())
        QCOMPARE(match.base, base);
}

void ParsersTest::packSource_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("component");
    // -1 stands for "not a constant", because 0 is a valid level.
    QTest::addColumn<int>("constant");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file") << "ao.png" << "ao.png" << 0 << -1 << "";
    QTest::newRow("component") << "orm.png:b" << "orm.png" << 2 << -1 << "";
    // The colon after a drive letter must not be read as the start of a component.
    QTest::newRow("drive letter") << "C:\\maps\\ao.png" << "C:\\maps\\ao.png" << 0 << -1 << "";
    QTest::newRow("level") << "=128" << "" << 0 << 128 << "";
    // A fraction scales to the full range: 0.5 * 255 = 127.5, rounded to 128.
    QTest::newRow("fraction") << "=0.5" << "" << 0 << 128 << "";
    // For the two failing rows the file, component and constant columns are placeholders, since
    // packSource() returns before comparing them.
    QTest::newRow("over") << "=256" << "" << 0 << -1 << "'=256' is out of range: a whole number is from =0 to =255";
    QTest::newRow("bad component") << "ao.png:x" << "" << 0 << -1
                                   << "'ao.png:x': unknown component 'x' (use r, g, b or a)";
}

void ParsersTest::packSource()
{
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(int, component);
    QFETCH(int, constant);
    QFETCH(QString, reason);
    SlotSource source;
    const Result read = PackArguments::parseSource(text, &source);
    // Compared before the early return, so a text that is wrongly accepted fails here on its empty
    // reason, and one wrongly refused shows why.
    QCOMPARE(read.reason(), reason);
    if (!read)
        return;
    QCOMPARE(source.file, file);
    QCOMPARE(int(source.component), component);
    QCOMPARE(source.constant, constant);
}

void ParsersTest::presetDrop_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected"); // the file in r, g, b, a, "=V" for a default, "" for none
    QTest::addColumn<QString>("inverted");
    QTest::addColumn<QStringList>("left");
    // The maps differ in case and separator on purpose, and height lands in alpha when the file
    // names decide.
    QTest::newRow("by file name") << "" << QStringList{"a/Rock_AO.png", "a/rock-Roughness.png", "a/rock_height.png"}
                                  << QStringList{"a/Rock_AO.png", "a/rock-Roughness.png", "", "a/rock_height.png"} << ""
                                  << QStringList{};
    // Gloss fills the roughness slot inverted, red falls back to its default 255 for lack of an
    // occlusion map, and height has no slot in this preset, so it is left.
    QTest::newRow("gltf stand-in") << "gltf-orm" << QStringList{"a/rock_gloss.png", "a/rock_metal.png", "a/rock_height.png"}
                                   << QStringList{"=255", "a/rock_gloss.png", "a/rock_metal.png", ""} << "g"
                                   << QStringList{"rock_height.png"};
}

void ParsersTest::presetDrop()
{
    QFETCH(QString, preset);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QFETCH(QString, inverted);
    QFETCH(QStringList, left);
    const PresetLibrary library;
    const DropLayout::Placement placement = DropLayout::place(files, library.find(preset));
    // Starts as four empty strings, so a channel that gets no drop compares equal to "" in the
    // table.
    std::array<QString, 4> got;
    QString gotInverted;
    for (const DropLayout::Drop &drop : placement.drops) {
        got[size_t(drop.channel)] = drop.file;
        if (drop.inverted)
            gotInverted += QStringLiteral("rgba").at(drop.channel);
    }
    for (int index = 0; index < 4; ++index) {
        // Negative means no default; 0 is a real one, hence the test for >= 0. A default takes
        // precedence over a file in this comparison, so a channel given both would show up as a
        // mismatch against a row that expects the file.
        const int fill = placement.defaults[size_t(index)];
        QCOMPARE(fill >= 0 ? QStringLiteral("=%1").arg(fill) : got[size_t(index)], expected[index]);
    }
    QCOMPARE(gotInverted, inverted);
    // Files left over are given by name, without the "a/" folder they were passed with.
    QCOMPARE(placement.left, left);
}

// The folder need not exist, because parse() works on the bytes it is handed. The path serves to
// name the manifest in reasons and to resolve relative outputs, as in '/no-such-folder/out.png'.
const QString kManifest = QStringLiteral("/no-such-folder/sets.csv");
const QByteArray kHeader = "out,r,g,b,a,alpha,invert,size\n";

void ParsersTest::manifest_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // why the whole manifest fails
    QTest::addColumn<QStringList>("rows"); // "line: request" or "line: error"
    // The invert cell names b, which holds a constant here; see slotText() for why no "~" follows.
    QTest::newRow("full row") << kHeader + "out.png,ao.png,orm.png:b,=0.5,,yes,b,8x4\n" << ""
                              << QStringList{"2: out.png ao.png:r orm.png:b =128 - alpha 8x4"};
    QTest::newRow("quoted comma, empty cells") << kHeader + "\"a,b.png\",ao.png,,,,,,\n" << ""
                                               << QStringList{"2: a,b.png ao.png:r - - -"};
    QTest::newRow("byte order mark, CRLF, blank lines, header case")
        << QByteArray("\xEF\xBB\xBFOut,R,G,B,A,Alpha,Invert,Size\r\n\r\nx.png,,ao.png,,,no,g,\r\n") << ""
        << QStringList{"3: x.png - ~ao.png:r - -"};
    QTest::newRow("bad rows keep their line")
        << kHeader + "a.png,ao.png\nb.png,=256,,,,,,\nc.png,ao.png,,,,maybe,,\nd.png,ao.png,,,ao.png,,,\n\"e.png,ao.png,,,,,,\n"
        << ""
        << QStringList{"2: 2 cells where the header has 8",
                       "3: column 'r': '=256' is out of range: a whole number is from =0 to =255",
                       "4: column 'alpha': 'maybe' is not yes or no",
                       "5: an alpha source needs RGBA output (--alpha, or yes in the alpha column)",
                       "6: a quote is not closed"};
    // The ninth column may be left blank, which gives the usual 8 bits.
    QTest::newRow("depth column") << QByteArray("out,r,g,b,a,alpha,invert,size,depth\ndeep.png,ao.png,,,,,,,16\nflat.png,ao.png,,,,,,,\n")
                                  << "" << QStringList{"2: deep.png ao.png:r - - - 16-bit", "3: flat.png ao.png:r - - -"};
    // The first row to name an output keeps it; the later one carries the error.
    QTest::newRow("one output twice")
        << kHeader + "out.png,ao.png,,,,,,\nout.png,rough.png,,,,,,\n" << ""
        << QStringList{"2: out.png ao.png:r - - -", "3: '/no-such-folder/out.png': already the output of line 2"};
    // Rows may not depend on each other's results, so a source that is another row's output is
    // refused.
    QTest::newRow("reads another row's output")
        << kHeader + "first.png,ao.png,,,,,,\nsecond.png,first.png,,,,,,\n" << ""
        << QStringList{"2: first.png ao.png:r - - -",
                       "3: '/no-such-folder/first.png': reads the output of line 2, which may not be written yet"};
    QTest::newRow("wrong header") << QByteArray("out,r,g,b\nx.png,ao.png,,\n")
                                  << "'/no-such-folder/sets.csv': line 1: the header must be out,r,g,b,a,alpha,invert,size "
                                     "(and optionally ,depth)"
                                  << QStringList{};
    // Joined with commas, this single cell looks just like the right header, so the check has to
    // compare cells and not the line's text.
    QTest::newRow("header quoted into one cell")
        << QByteArray("\"out,r,g,b,a,alpha,invert,size\"\nx.png\n")
        << "'/no-such-folder/sets.csv': line 1: the header must be out,r,g,b,a,alpha,invert,size "
           "(and optionally ,depth)"
        << QStringList{};
    QTest::newRow("empty") << QByteArray("\n\n")
                           << "'/no-such-folder/sets.csv': empty manifest, no header out,r,g,b,a,alpha,invert,size"
                           << QStringList{};
}

void ParsersTest::manifest()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(QStringList, rows);
    QList<ManifestRow> read;
    const Result parsed = Manifest::parse(bytes, kManifest, &read);
    QCOMPARE(parsed.reason(), reason);
    QStringList got;
    // A row holds either a request or an error, and the line number is valid in both cases.
    for (const ManifestRow &row : read)
        got.append(QStringLiteral("%1: %2").arg(row.line).arg(row.error.isEmpty() ? requestText(row.request) : row.error));
    // Checked even after a failed parse, so a manifest refused as a whole must also give no rows.
    QCOMPARE(got, rows);
}

void ParsersTest::preset_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("summary"); // "name suffix [alpha]", then each channel as its heading gives it
    // Left without its closing braces so that a row can either close it or append an alpha channel
    // first.
    const QByteArray rgb = R"("r": {"role": "occlusion", "default": 255}, "g": {"role": "roughness", "inverted": ["smoothness"]}, "b": {"default": 0})";
    // Without a "suffix" key the suffix is made from the name: "mine" gives "_mine".
    QTest::newRow("three channels") << R"({"name": "mine", "channels": {)" + rgb + "}}" << ""
                                    << "mine _mine|  r  occlusion   |  g  roughness   |  b  (unused)    ";
    QTest::newRow("alpha and a suffix")
        << R"({"name": "m-2", "suffix": "_ORMA", "channels": {)" + rgb + R"(, "a": {"role": "opacity"}}})" << ""
        << "m-2 _ORMA alpha|  r  occlusion   |  g  roughness   |  b  (unused)    |  a  opacity     ";
    // The table of broken presets is shared; those not marked refusedByParser would be accepted by
    // parse() and have no place here. The 'p.json' prefix must match the path that preset() passes
    // in.
    for (const BrokenPreset &broken : BrokenPresets::all()) {
        if (broken.refusedByParser)
            QTest::newRow(broken.tag) << broken.json << "'p.json': " + broken.reason << "";
    }
}

void ParsersTest::preset()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    QFETCH(QString, summary);
    Preset read;
    const Result parsed = Preset::parse(json, QStringLiteral("p.json"), &read);
    QCOMPARE(parsed.reason(), reason);
    if (!parsed)
        return;
    QStringList parts{QStringLiteral("%1 %2%3").arg(read.name, read.suffix, read.useAlpha ? QStringLiteral(" alpha") : QString())};
    // The alpha heading is asked for just when the preset has an alpha channel.
    for (int index = 0; index < (read.useAlpha ? 4 : 3); ++index)
        parts.append(read.channelHeading(index));
    QCOMPARE(parts.join(QLatin1Char('|')), summary);
}

void ParsersTest::folderPlan_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("files"); // made empty: the plan reads names only
    QTest::addColumn<QStringList>("sets"); // "base: request" or "base: error"
    QTest::addColumn<QStringList>("leftOut"); // unused | unmatched | outputs | not images
    // The base is spelled as the first file in name order, ignoring case: "rock-" before "Rock_".
    QTest::newRow("one set, every kind left out")
        << "gltf-orm"
        << QStringList{"Rock_AO.png", "rock-Gloss.tga", "RockMetalness.png", "rock_height.png", "photo.png",
                       "Rock_gltf-orm.png", "notes.txt"}
        << QStringList{"rock: rock_gltf-orm.png Rock_AO.png:r ~rock-Gloss.tga:r RockMetalness.png:r -"}
        << QStringList{"rock_height.png (height)", "photo.png", "Rock_gltf-orm.png", "notes.txt"};
    // The two sets get different defaults: Plate lacks occlusion and takes 255, WALL lacks
    // metallic and takes 0. Smoothness goes into alpha as it is, while roughness is inverted to
    // serve there.
    QTest::newRow("sets by base name, ignoring case; defaults fill")
        << "unity-hdrp-mask" << QStringList{"wall_roughness.png", "Plate_Metallic.png", "plate_smoothness.png", "WALL_ao.png"}
        << QStringList{"Plate: Plate_unity-hdrp-mask.png Plate_Metallic.png:r =255 =255 plate_smoothness.png:r alpha",
                       "WALL: WALL_unity-hdrp-mask.png =0 WALL_ao.png:r =255 ~wall_roughness.png:r alpha"}
        << QStringList{"", "", "", ""};
    // Neither map is preferred over the other; the set fails, and its files are not listed as left
    // out.
    QTest::newRow("two maps for one role")
        << "unreal-orm" << QStringList{"Rock_rough.png", "Rock_Roughness.png"}
        << QStringList{"Rock: 'Rock_rough.png' and 'Rock_Roughness.png' are both roughness maps"}
        << QStringList{"", "", "", ""};
    // Occlusion was given and metallic has a default of 0, but roughness has none, so it is the
    // one that stops the set.
    QTest::newRow("a required map missing")
        << "gltf-orm" << QStringList{"Rock_AO.png"}
        << QStringList{"Rock: preset 'gltf-orm' needs a roughness (or smoothness) map for channel g"}
        << QStringList{"", "", "", ""};
}

void ParsersTest::folderPlan()
{
    QFETCH(QString, preset);
    QFETCH(QStringList, files);
    QFETCH(QStringList, sets);
    QFETCH(QStringList, leftOut);
    // A fresh folder for each row, removed at its end, so no files carry over from one row to the
    // next.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &file : files) {
        QFile made(folder.filePath(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const PresetLibrary library;
    FolderPlan plan;
    // The preset pointer is dereferenced unchecked, so a row must name a preset the library knows.
    // An error in one set does not fail the plan: rows that expect such errors still need plan()
    // to succeed.
    QVERIFY(MapFolder::plan(folder.path(), *library.find(preset), outputSuffixes(library), folder.path(), &plan));
    QStringList got;
    for (const MapSet &set : plan.sets)
        got.append(QStringLiteral("%1: %2").arg(set.base, set.error.isEmpty() ? requestText(set.request) : set.error));
    QCOMPARE(got, sets);
    const QString separator = QStringLiteral(", ");
    // The extra parentheses keep the macro from splitting the braced list at its commas. Each row
    // must give four strings, with "" for an empty list.
    QCOMPARE((QStringList{plan.unused.join(separator), plan.unmatched.join(separator), plan.outputs.join(separator),
                          plan.notImages.join(separator)}),
             leftOut);
}

void ParsersTest::folderPlanOfNoFolder()
{
    const PresetLibrary library;
    FolderPlan plan;
    QCOMPARE(MapFolder::plan(QStringLiteral("/no-such-folder"), *library.find(QStringLiteral("gltf-orm")),
                             outputSuffixes(library), QString(), &plan)
                 .reason(),
             QStringLiteral("'/no-such-folder': not a folder"));
}

// The page renders with man, and each command has its section with its options, examples
// and exit status; the batch commands list the scheduler variables the shard reads.
void ParsersTest::manualPageHasASectionPerCommand()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile page(folder.filePath(QStringLiteral("vantrel-cli.1")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(ManualPage::render(QStringLiteral("1.0")).toUtf8());
    // Closing flushes the buffered text to disk before man opens the file.
    page.close();
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Wide enough that long option and example lines are not wrapped, which would break the
    // searches below.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    // Emptied so that a value inherited from the caller's environment does not ask man to keep its
    // formatting characters.
    environment.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"), {QStringLiteral("-l"), QStringLiteral("-Tutf8"), page.fileName()});
    // Failing to start is taken as man being absent and skips the test; once started, any trouble
    // is a failure.
    if (!man.waitForStarted(10000))
        QSKIP("man is not installed");
    QVERIFY(man.waitForFinished(60000));
    QCOMPARE(man.exitCode(), 0);
    // Bold is printed by overstriking: a letter, a backspace and the letter again. Removing each
    // character with the backspace after it turns "N\x08N" back into "N", so plain searches match.
    const QString text = QString::fromUtf8(man.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral(".\x08")));
    // man may exit with 0 and still warn about the page's markup, so its error output has to be
    // empty as well.
    QVERIFY2(man.readAllStandardError().isEmpty(), qPrintable(text));
    // The first piece is what precedes the commands, so command i is in piece i + 1 and the count
    // is one above the number of commands. The sections must follow the order of
    // CommandLine::commands().
    const QStringList sections = text.split(QStringLiteral("\nCOMMAND: "));
    QCOMPARE(sections.size(), CommandLine::commands().size() + 1);
    for (int index = 0; index < CommandLine::commands().size(); ++index) {
        const CommandLine::Command &command = CommandLine::commands()[index];
        const QString &section = sections[index + 1];
        QVERIFY2(section.startsWith(command.name.toUpper() + QLatin1Char('\n')), qPrintable(section.left(40)));
        // The newlines and the three-space indent make this match a heading on a line of its own
        // and not the same word in running text.
        for (const char *heading : {"Synopsis", "Options", "Examples", "Exit status"})
            QVERIFY2(section.contains(QStringLiteral("\n   %1\n").arg(QLatin1String(heading))), heading);
        QVERIFY(section.contains(QStringLiteral("vantrel-cli ") + command.examples.value(0)));
        QVERIFY(section.contains(QLatin1String("--help")));
        // Holds in both directions: a batch command must mention the variable and any other
        // command must not.
        QCOMPARE(section.contains(QLatin1String("SLURM_ARRAY_TASK_ID")), command.name.startsWith(QLatin1String("batch")));
    }
    QVERIFY(sections.first().contains(QLatin1String("\nNAME\n")));
    // The last piece runs on to the end of the page, so it also holds the closing sections. The
    // capitals set this heading apart from the command's own "Exit status".
    QVERIFY(sections.constLast().contains(QLatin1String("\nEXIT STATUS\n")));
    QVERIFY(sections[1].contains(QLatin1String("--preset <NAME>")));
}

void ParsersTest::progressLine_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("current");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    // With no set finished there is no rate to work from, so both the rate and the time left are
    // omitted.
    QTest::newRow("nothing done yet") << 0 << 10 << "rock" << qint64(0) << "0 of 10 sets done, now 'rock'";
    // 3 sets in 2 s are 1.5 sets/s, and the 7 remaining take 4.67 s, shown as 5.
    QTest::newRow("slow sets") << 3 << 10 << "rock" << qint64(2000) << "3 of 10 sets done, now 'rock', 1.5 sets/s, 5 s left";
    // The fast rate is written without a decimal, unlike the 1.5 above and the 4.0 below.
    QTest::newRow("fast sets") << 500 << 1000 << "moss" << qint64(10000)
                               << "500 of 1000 sets done, now 'moss', 50 sets/s, 10 s left";
    // 99 sets at 0.5 per second take 198 s, which is 3 min 18 s.
    QTest::newRow("minutes left") << 1 << 100 << "a" << qint64(2000) << "1 of 100 sets done, now 'a', 0.5 sets/s, 3 min 18 s left";
    // 9999 sets at 0.5 per second take 19998 s, or 5 h 33 min 18 s; from an hour up the seconds
    // are dropped.
    QTest::newRow("hours left") << 1 << 10000 << "a" << qint64(2000)
                                << "1 of 10000 sets done, now 'a', 0.5 sets/s, 5 h 33 min left";
    // An empty current name drops the "now" part, and nothing remaining drops the time left.
    QTest::newRow("all done") << 4 << 4 << "" << qint64(1000) << "4 of 4 sets done, 4.0 sets/s";
}

void ParsersTest::progressLine()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, current);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(ProgressLine::text(done, total, current, elapsedMs), text);
    // The carriage return goes back to the start of the line, and the escape sequence after the
    // text erases to its end, so a shorter text leaves nothing of a longer one behind.
    QCOMPARE(ProgressLine::redrawn(text), QStringLiteral("\r") + text + QStringLiteral("\x1b[K"));
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ParsersTest)
#include "tst_parsers.moc"
