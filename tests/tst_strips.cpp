/*
 * Every packing test starts from a PackRequest that request() builds from short slot texts, naming
 * files which initTestCase has written to a temporary directory. The main test sends one request
 * down two roads, packedWhole and packedInBands, then compares the two files and their notes. The
 * others ask PackPlan which road it chooses and why, run Packer::run on awkward sources, and
 * compare memory estimates. All tests share the source files, so they depend on initTestCase,
 * which QtTest runs first.
 */
#include "Samples16.h"
#include "TestData.h"

#include "base/MemoryBudget.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/SourceImageReader.h"
#include "pack/PackPlan.h"
#include "pack/Packer.h"
#include "pack/StripPacker.h"

#include <QTemporaryDir>
#include <QtTest>

#include <png.h>

#include <cstdio>

// Packs band by band against packs of whole images: the same bytes in every output format,
// from every source format that reads by rows, scaled up, down or not at all. The sources
// are large enough that every output is written in several bands.
class StripsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void bandsGiveTheWholeTexturesBytes_data();
    void bandsGiveTheWholeTexturesBytes();
    void whatIsPackedWhole_data();
    void whatIsPackedWhole();
    void sourceThatCannotStreamGivesTheSameBytes();
    void damagedSourceLeavesTheOldFile();
    void memoryGrowsWithTheWidth();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    PackRequest request(const QStringList &layout, const QString &output, int depth, bool alpha,
                        const QSize &size = QSize()) const;
    static QByteArray packedWhole(PackRequest request, const QString &output, QStringList *notes);
    static QByteArray packedInBands(PackRequest request, const QString &output, QStringList *notes);
    void writeInterlacedPng(const QString &name, const QImage &gray) const;

    QTemporaryDir m_dir;
};

// Seeds count up from 1 through the table, so g8.png and g8b.png share size and format but are
// drawn from seeds 1 and 2. That lets a mix-up between two slots show in the bytes.
void StripsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Has to come before the first save, since the table asks for TGA and TIFF, which QtGui does
    // not write by itself.
    ImageFormatPlugins::ensureRegistered();
    const struct {
        const char *name;
        QSize size;
        QImage::Format format;
        const char *saveAs;
    } sources[] = {
        {"g8.png", {2048, 1536}, QImage::Format_Grayscale8, "PNG"},
        {"g8b.png", {2048, 1536}, QImage::Format_Grayscale8, "PNG"},
        {"rgba.png", {2048, 1536}, QImage::Format_RGBA8888, "PNG"},
        {"wide.png", {4096, 512}, QImage::Format_Grayscale8, "PNG"},
        {"g16.png", {600, 400}, QImage::Format_Grayscale16, "PNG"},
        {"rgba16.png", {600, 400}, QImage::Format_RGBA64, "PNG"},
        {"rgb.tga", {2048, 1536}, QImage::Format_RGB32, "TGA"},
        {"rgba.tga", {2048, 1536}, QImage::Format_ARGB32, "TGA"},
        {"g8.tif", {2048, 1536}, QImage::Format_Grayscale8, "TIFF"},
        {"g16.tif", {600, 400}, QImage::Format_Grayscale16, "TIFF"},
    };
    quint32 seed = 1;
    for (const auto &source : sources)
        QVERIFY2(TestData::noise(source.size, source.format, seed++).save(path(source.name), source.saveAs), source.name);
    // The samples run from 0 / 488 - 0.5 = -0.5 up to 976 / 488 - 0.5 = 1.5, exactly the range
    // request() gives to .exr files. A width of 600 against a cycle of 977 keeps neighbouring rows
    // different: the second row starts at index 600, about 0.73.
    std::vector<float> values(600 * 400);
    for (size_t index = 0; index < values.size(); ++index)
        values[index] = float(index % 977) / 488.0f - 0.5f;
    QVERIFY(Samples16::writeExr(path("y.exr"), QSize(600, 400), {"Y"}, values, false));
    // Reads g8.png back, so it must follow the loop above. The same pixels in another file layout
    // are what sourceThatCannotStreamGivesTheSameBytes relies on.
    writeInterlacedPng("interlaced.png", QImage(path("g8.png")));
}

// PNG_INTERLACE_ADAM7 through libpng: the toolkit writes no interlaced PNG.
void StripsTest::writeInterlacedPng(const QString &name, const QImage &gray) const
{
    FILE *file = std::fopen(qPrintable(path(name)), "wb");
    // A failed check returns from this helper only, yet still marks the running initTestCase as
    // failed.
    QVERIFY(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(gray.width()), png_uint_32(gray.height()), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // An Adam7 image is written in seven passes over the picture, so png_write_image needs
    // pointers to all rows at once and works through the passes itself. The pointers lead into
    // gray's own pixels, which must stay alive until the write is done.
    std::vector<png_bytep> rows(size_t(gray.height()));
    for (int row = 0; row < gray.height(); ++row)
        rows[size_t(row)] = const_cast<png_bytep>(gray.constScanLine(row));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    QCOMPARE(std::fclose(file), 0);
}

// Slots written "FILE", "FILE:COMPONENT" (r, g, b, a), "=VALUE" or "" for an empty slot; a
// slot given as "!…" is inverted.
PackRequest StripsTest::request(const QStringList &layout, const QString &output, int depth, bool alpha,
                                const QSize &size) const
{
    // The position in the layout is the slot, so a layout holds at most as many entries as the
    // request has slots. For example "!rgba.png:g" sets inverted, loses its first character, and
    // splits into the file rgba.png and component 1. Slots left out or empty keep the default
    // source.
    PackRequest request;
    for (int index = 0; index < layout.size(); ++index) {
        QString slot = layout[index];
        // The mark is taken off before the other forms are looked at, so it can stand before a
        // constant as well as a file.
        request.inverted[size_t(index)] = slot.startsWith('!');
        slot.remove(0, request.inverted[size_t(index)] ? 1 : 0);
        SlotSource &source = request.sources[size_t(index)];
        if (slot.startsWith('=')) {
            source.setConstant(slot.mid(1).toInt());
        } else if (!slot.isEmpty()) {
            // Splits the bare name before path() puts the directory in front, so a colon in the
            // directory, as after a drive letter, does no harm.
            const QStringList parts = slot.split(':');
            source.file = path(parts.first());
            // The letter's position in "rgba" is the component, so "a" gives 3 and a missing
            // letter gives 0. Any other letter would give -1, so layouts must keep to these four.
            // OpenEXR files also get a fixed range here; a test that wants none has to clear it
            // afterwards.
            source.component = TextureChannel(parts.size() > 1 ? QStringLiteral("rgba").indexOf(parts[1]) : 0);
            if (source.file.endsWith(".exr"))
                source.range = FloatRange{-0.5, 1.5};
        }
    }
    request.output = path(output);
    request.depth = depth;
    request.useAlpha = alpha;
    request.size = size;
    // No block compression, so that .dds and .ktx2 outputs can be written by bands. The BC7 case
    // sets its own encoding later.
    request.gpu.encoding = GpuTextureOptions::Encoding::None;
    request.describeSources();
    return request;
}

// An empty array stands for failure, with the reason in the log; the caller must check for it
// before comparing, or two failures would look like equal files.
QByteArray StripsTest::packedWhole(PackRequest request, const QString &output, QStringList *notes)
{
    QImage packed;
    if (const Result done = Packer::pack(request, &packed, notes); !done) {
        qWarning() << done.reason();
        return {};
    }
    if (const Result done = Packer::write(output, packed, request.compression, nullptr, {}, request.gpu); !done) {
        qWarning() << done.reason();
        return {};
    }
    return TestData::readFile(output);
}

QByteArray StripsTest::packedInBands(PackRequest request, const QString &output, QStringList *notes)
{
    // The request is a copy, so the caller's output stays as it was. The path is set before the
    // plan is made from the request.
    request.output = output;
    // Band by band wherever it can go so, whether or not the plan would take that way.
    const PackPlan plan = PackPlan::of(request);
    // Asks only whether bands are possible and does not look at plan.whole. Failing here, not
    // falling back, keeps a row from comparing a whole pack with another whole pack.
    if (const QString whole = StripPacker::wholeOnly(request, plan.output); !whole.isEmpty()) {
        qWarning() << "packed whole:" << whole;
        return {};
    }
    WriteGuard guard;
    guard.addOutput(output);
    ImageFileWriter::Written written;
    if (const Result done = StripPacker::write(request, plan.output, guard, &written, notes); !done) {
        qWarning() << done.reason();
        return {};
    }
    const QByteArray bytes = TestData::readFile(output);
    // The size the writer reports must match the file on disk; a mismatch comes back as an empty
    // array and fails the test like any other error.
    return written.file.size == bytes.size() ? bytes : QByteArray();
}

void StripsTest::bandsGiveTheWholeTexturesBytes_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QSize>("size");

    // A default QSize is invalid (-1 by -1), which leaves the request without a size of its own.
    const QSize own;
    QTest::newRow("four gray PNGs, RGBA PNG") << QStringList{"g8.png", "g8b.png", "!g8.png", "g8b.png"} << "a.png" << 8
                                              << true << own;
    QTest::newRow("components of one RGBA PNG, RGB") << QStringList{"rgba.png:a", "rgba.png:r", "=77"} << "a.png" << 8
                                                     << false << own;
    // Going to 1900x1400, wide.png shrinks across from 4096 but grows down from 512, while g8.png
    // shrinks both ways.
    QTest::newRow("scaled down by area") << QStringList{"wide.png", "g8.png", "", "=200"} << "a.png" << 8 << true
                                         << QSize(1900, 1400);
    QTest::newRow("large sources scaled up") << QStringList{"g8.png", "!rgba.png:g"} << "a.png" << 8 << false
                                             << QSize(2500, 2000);
    // The 600x400 sources grow by 2 across and 4.5 down. At 8 bits, growing g16.png is instead
    // expected to need a whole pack, as whatIsPackedWhole_data has it.
    QTest::newRow("16-bit sources scaled up, 16 bits") << QStringList{"g16.png", "rgba16.png:b", "!g16.tif", "rgba16.png:a"}
                                                       << "a.png" << 16 << true << QSize(1200, 1800);
    QTest::newRow("16-bit sources rounded into 8 bits") << QStringList{"g16.png", "rgba16.png:g"} << "a.png" << 8
                                                        << false << own;
    QTest::newRow("8-bit sources widened into 16 bits") << QStringList{"g8.png", "=128", "rgba.tga:a"} << "a.png" << 16
                                                        << false << own;
    QTest::newRow("OpenEXR by a range, 16-bit TIFF") << QStringList{"y.exr", "!y.exr", "g16.tif"} << "a.tif" << 16
                                                     << false << own;
    QTest::newRow("TGA sources, TGA") << QStringList{"rgb.tga:b", "rgba.tga:a", "!g8.tif", "=3"} << "a.tga" << 8 << true
                                      << own;
    QTest::newRow("TIFF source, BMP with alpha") << QStringList{"g8.tif", "", "g8.png", "!g8.tif"} << "a.bmp" << 8
                                                 << true << own;
    QTest::newRow("BMP without alpha") << QStringList{"g8.png", "rgb.tga:g", "g8.tif"} << "a.bmp" << 8 << false << own;
    QTest::newRow("uncompressed DDS") << QStringList{"g8.png", "g8b.png", "=9", "rgba.png:a"} << "a.dds" << 8 << true
                                      << own;
    QTest::newRow("uncompressed KTX2, 16 bits") << QStringList{"g16.png", "=255", "g8.png"} << "a.ktx2" << 16 << false
                                                << QSize(1200, 1800);
}

void StripsTest::bandsGiveTheWholeTexturesBytes()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, output);
    QFETCH(int, depth);
    QFETCH(bool, alpha);
    QFETCH(QSize, size);
    const PackRequest packing = request(layout, output, depth, alpha, size);
    QStringList wholeNotes;
    QStringList bandNotes;
    // The prefixes keep the two outputs apart while leaving the extension as it is.
    const QByteArray whole = packedWhole(packing, path("whole-" + output), &wholeNotes);
    QVERIFY(!whole.isEmpty());
    const QByteArray bands = packedInBands(packing, path("bands-" + output), &bandNotes);
    QVERIFY(!bands.isEmpty());
    QVERIFY2(bands == whole, "the bands' file differs from the whole texture's");
    // The notes must match too, so what is reported does not depend on the road taken.
    QCOMPARE(bandNotes, wholeNotes);
}

void StripsTest::whatIsPackedWhole_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bandwise");
    // Every string contains the empty one, so rows with QString() here check only the bandwise
    // flag.
    QTest::addColumn<QString>("named"); // what the reason for a whole pack names

    QTest::newRow("band by band") << QStringList{"g8.png", "g8.tif"} << "a.png" << QSize() << true << QString();
    QTest::newRow("interlaced PNG") << QStringList{"g8.png", "interlaced.png"} << "a.png" << QSize() << false
                                    << "interlaced.png";
    QTest::newRow("small source scaled up by the toolkit") << QStringList{"g16.png"} << "a.png" << QSize(1000, 1000)
                                                           << false << "g16.png";
    QTest::newRow("OpenEXR without a range") << QStringList{"y.exr"} << "a.png" << QSize() << false << "y.exr";
    QTest::newRow("BC7") << QStringList{"g8.png"} << "a.dds" << QSize() << false << QString();
    // Each output row takes in 1536 / 64 = 24 source rows, so bands would save nothing over
    // holding the source whole.
    QTest::newRow("one band reads the whole source") << QStringList{"g8.png"} << "a.png" << QSize(64, 64) << false
                                                     << "as much memory";
}

void StripsTest::whatIsPackedWhole()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, output);
    QFETCH(QSize, size);
    QFETCH(bool, bandwise);
    QFETCH(QString, named);
    PackRequest packing = request(layout, output, 8, false, size);
    // These two cases need settings that a layout cannot express. They are found by row name, so
    // renaming a row in the data function means changing it here as well.
    if (QTest::currentDataTag() == QLatin1String("OpenEXR without a range"))
        packing.sources[0].range = FloatRange();
    if (QTest::currentDataTag() == QLatin1String("BC7"))
        packing.gpu.encoding = GpuTextureOptions::Encoding::Bc7;
    // Made after the changes above, since the plan is worked out from the request as it stands.
    const PackPlan plan = PackPlan::of(packing);
    QCOMPARE(plan.whole.isEmpty(), bandwise);
    QVERIFY2(plan.whole.contains(named), qPrintable(plan.whole));
}

// A file that cannot be read by rows goes the whole way, to the same bytes.
void StripsTest::sourceThatCannotStreamGivesTheSameBytes()
{
    // Both requests differ only in the first source, whose pixels are the same, so any difference
    // in the outputs comes from the way they were packed.
    const JobResult interlaced = Packer::run(request({"interlaced.png", "g8b.png"}, "i.png", 8, false));
    QVERIFY2(interlaced.ok(), qPrintable(interlaced.result.reason()));
    const JobResult plain = Packer::run(request({"g8.png", "g8b.png"}, "p.png", 8, false));
    QVERIFY2(plain.ok(), qPrintable(plain.result.reason()));
    QCOMPARE(TestData::readFile(path("i.png")), TestData::readFile(path("p.png")));
}

// A source cut short is found only when its band is read: by then rows are written, yet the
// old output stays as it was, and the fault is said as the whole pack says it.
void StripsTest::damagedSourceLeavesTheOldFile()
{
    const QByteArray png = TestData::readFile(path("g8.png"));
    // The first three quarters keep the PNG header, so the size can still be read and the damage
    // shows only in the pixel data.
    QVERIFY(TestData::writeFile(path("cut.png"), png.left(png.size() * 3 / 4)));
    QVERIFY(TestData::writeFile(path("old.png"), "the old file"));
    PackRequest packing = request({"g8.png", "cut.png"}, "old.png", 8, false);
    // Makes sure the run below really goes by bands; otherwise it would only compare the whole
    // pack with itself.
    QVERIFY(PackPlan::of(packing).whole.isEmpty());
    QImage whole;
    const Result wholeRead = Packer::pack(packing, &whole);
    QVERIFY(!wholeRead);
    const JobResult bands = Packer::run(packing);
    QVERIFY(!bands.ok());
    QCOMPARE(bands.result.reason(), wholeRead.reason());
    QCOMPARE(TestData::readFile(path("old.png")), QByteArray("the old file"));
    // No temporary file may stay behind, neither one with more after ".png" nor a hidden one.
    // old.png itself matches neither pattern.
    QCOMPARE(QDir(m_dir.path()).entryList({"*.png.*", ".*old*"}, QDir::Files | QDir::Hidden), QStringList());
}

// The estimate of a pack band by band grows with the width, not the area: four times the
// side costs four times the memory, where a whole pack costs sixteen times.
void StripsTest::memoryGrowsWithTheWidth()
{
    const PackRequest small = request({"g8.png", "g8b.png", "g8.tif", "rgba.png:a"}, "s.png", 8, true, QSize(4096, 4096));
    const PackRequest large = request({"g8.png", "g8b.png", "g8.tif", "rgba.png:a"}, "l.png", 8, true, QSize(16384, 16384));
    const PackPlan smallPlan = PackPlan::of(small);
    const PackPlan largePlan = PackPlan::of(large);
    // Both plans must go by bands, or the figures below would not measure a band pack.
    QVERIFY(smallPlan.whole.isEmpty() && largePlan.whole.isEmpty());
    // The bound of 5 leaves some room above the expected factor of 4 for costs that do not follow
    // the width exactly, and is still far below 16.
    QVERIFY2(largePlan.bytes <= 5 * smallPlan.bytes, qPrintable(QStringLiteral("%1 against %2").arg(largePlan.bytes).arg(smallPlan.bytes)));
    QVERIFY(largePlan.bytes < MemoryBudget::packBytes(QSize(16384, 16384)) / 8);
}

// Runs on QCoreApplication, which is enough for QImage, so no display is needed. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(StripsTest)
#include "tst_strips.moc"
