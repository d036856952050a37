/*
 * Checks that images written in bands of rows come out byte for byte the same as images written
 * whole. The lower half of the tests drives RowWriter on a memory buffer: start it with a layout,
 * write bands from top to bottom, then finish, which completes the bytes. The upper half goes
 * through ImageFileWriter, which pulls bands from a callback and puts the result in place of a
 * file; a failing source, a refused target or a cancelled run must leave the old file untouched
 * and no other file behind. Pixels are seeded noise, so a misplaced row or channel shows up as a
 * difference.
 */
#include "TestData.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/ImageFormats.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/RowWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Lets the options travel through a QVariant, which QtTest uses for its data columns.
Q_DECLARE_METATYPE(GpuTextureOptions)

namespace {

// Band heights: whole numbers of rows, and these two stand for the writer's own and the image's.
constexpr int kWriterBand = 0;
constexpr int kWholeImage = -1;

// Default options turn an 8-bit image into a BC7 texture, which needs the whole image, so tests
// that write textures in bands have to ask for no encoding.
GpuTextureOptions uncompressed()
{
    GpuTextureOptions gpu;
    gpu.encoding = GpuTextureOptions::Encoding::None;
    return gpu;
}

GpuTextureOptions optionsFor(const QString &suffix)
{
    // The stem is arbitrary; it only makes a file name whose suffix can be judged.
    return ImageFormats::isGpuTexture("texture." + suffix) ? uncompressed() : GpuTextureOptions();
}

// The two densities differ, about 100 and 72 dots per inch, so that a writer that swaps or drops
// an axis gives other bytes. The image is taken by value, which leaves the caller's copy
// unchanged.
QImage withDensity(QImage image)
{
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(2835);
    return image;
}

// The image written band by band onto a buffer, bands of `band` rows; empty on failure.
QByteArray streamed(const QString &suffix, const QImage &image, int band)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    std::unique_ptr<RowWriter> writer;
    if (!RowWriter::start("texture." + suffix, &buffer, RowLayout::of(image),
                          WriteOptions{PngWriter::Compression::Default, optionsFor(suffix)}, &writer))
        return QByteArray();
    const int rows = band == kWriterBand ? writer->bandRows() : band == kWholeImage ? image.height() : band;
    for (int y = 0; y < image.height(); y += rows) {
        // The last band is cut to the rows that are left: 23 rows in bands of 13 are written as 13
        // and 10.
        if (!writer->write(image.copy(0, y, image.width(), std::min(rows, image.height() - y))))
            return QByteArray();
    }
    // Some bytes may be written only at the end, so the buffer counts as a file only after finish
    // has succeeded.
    return writer->finish() ? bytes : QByteArray();
}

// The image formats, a row each.
void addImageSuffixes()
{
    QTest::addColumn<QString>("suffix");
    for (const char *suffix : {"png", "tif", "tga", "bmp"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix);
}

// Rows of `image` as a pack's source gives them.
ImageFileWriter::RowSource rowsOf(const QImage &image, QList<QPair<int, int>> *asked = nullptr)
{
    // The image is captured by value, so the source can outlive the caller's variable; the list is
    // captured as a pointer and must live as long as the source is used.
    return [image, asked](int first, int count, QImage *rows) {
        if (asked)
            asked->append({first, count});
        *rows = image.copy(0, first, image.width(), count);
        return Result();
    };
}

} // namespace

class RowWritersTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again for each of its data rows, so each case starts in
    // an empty directory. The data functions run before it and must not call path().
    void init();

    void anyBandsGiveTheWholeBytes_data();
    void anyBandsGiveTheWholeBytes();
    void sameBytesAsTheWholeEncoders_data();
    void sameBytesAsTheWholeEncoders();
    void tgaBytes();
    void pngStripsDecodeToTheImage();
    void wholeOnly_data();
    void wholeOnly();
    void bandsThatDoNotFitFail();

    void writeRowsWritesWhatWriteWrites_data();
    void writeRowsWritesWhatWriteWrites();
    void writeRowsOfTextures();
    void failingSourceLeavesTheOldFile();
    void refusedTargetLeavesTheOldFile();
    void cancelAtAnyStepLeavesTheOldFile_data();
    void cancelAtAnyStepLeavesTheOldFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Hidden files are listed as well, so a temporary file left behind under a dotted name is
    // noticed.
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

    // Assigning a new directory destroys the one before it, which deletes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void RowWritersTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void RowWritersTest::anyBandsGiveTheWholeBytes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QImage>("image");
    const QList<QImage::Format> eight = {QImage::Format_RGB888, QImage::Format_RGBA8888};
    const QList<QImage::Format> sixteen = {QImage::Format_RGBX64, QImage::Format_RGBA64};
    const QList<QImage::Format> gray = {QImage::Format_Grayscale8, QImage::Format_Grayscale16};
    // Formats differ by suffix: 16-bit gray is left out for BMP, and TGA and the textures get no
    // gray at all. That makes 29 pairs of suffix and format.
    const struct {
        const char *suffix;
        QList<QImage::Format> formats;
    } formats[] = {{"png", eight + sixteen + gray}, {"tif", eight + sixteen + gray}, {"tga", eight + sixteen},
                   {"bmp", eight + sixteen + QList{QImage::Format_Grayscale8}}, {"dds", eight + sixteen},
                   {"ktx2", eight + sixteen}};
    quint32 seed = 1;
    for (const auto &each : formats) {
        for (QImage::Format format : each.formats) {
            // A single pixel, an odd size and a single row. The odd width makes row padding count:
            // 37 BMP pixels of 3 bytes are 111 bytes, padded to 112.
            for (const QSize &size : {QSize(1, 1), QSize(37, 23), QSize(5, 1)})
                QTest::addRow("%s %d %dx%d", each.suffix, int(format), size.width(), size.height())
                    << QString::fromLatin1(each.suffix) << withDensity(TestData::noise(size, format, seed++));
        }
    }
    // Strips of about a megabyte of filtered rows: three, the last partial, at 8 and 16 bits.
    QTest::newRow("png over strips") << QStringLiteral("png")
                                     << withDensity(TestData::noise(QSize(301, 1900), QImage::Format_RGBA8888, 90));
    QTest::newRow("png16 over strips") << QStringLiteral("png")
                                       << TestData::noise(QSize(150, 1500), QImage::Format_RGBX64, 91);
    QTest::newRow("tif over strips") << QStringLiteral("tif")
                                     << TestData::noise(QSize(301, 700), QImage::Format_RGBA8888, 92);
    // A row of 1001 pixels is 3003 bytes, padded to 3004, so the pixels come to about 3.3 million
    // bytes.
    QTest::newRow("bmp over bands") << QStringLiteral("bmp")
                                    << TestData::noise(QSize(1001, 1100), QImage::Format_RGB888, 93);
}

// Whatever the bands, the bytes are the whole image's; and the whole path writes them too.
void RowWritersTest::anyBandsGiveTheWholeBytes()
{
    QFETCH(QString, suffix);
    QFETCH(QImage, image);
    const QByteArray whole = streamed(suffix, image, kWholeImage);
    // Failure also gives an empty array, so without this check two failed writes would compare as
    // equal.
    QVERIFY(!whole.isEmpty());
    // One row at a time, a height that divides none of the larger images evenly, and the writer's
    // own choice.
    for (int band : {1, 13, kWriterBand})
        QVERIFY2(streamed(suffix, image, band) == whole, qPrintable(QStringLiteral("bands of %1 rows").arg(band)));
    // This call passes no texture options, while streamed() writes textures uncompressed, so the
    // two would not be comparable for them.
    if (!ImageFormats::isGpuTexture("texture." + suffix)) {
        QVERIFY(ImageFileWriter::write(path("whole." + suffix), image));
        QCOMPARE(TestData::readFile(path("whole." + suffix)), whole);
    }
}

void RowWritersTest::sameBytesAsTheWholeEncoders_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QImage>("image");
    // The toolkit's BMP writer pads 8-bit rows with whatever its image holds; a width of a
    // multiple of 4 has no padding.
    const struct {
        const char *suffix;
        QImage::Format format;
        QSize size;
    } rows[] = {{"bmp", QImage::Format_RGB888, {37, 23}},
                {"bmp", QImage::Format_RGBX64, {37, 23}},       {"bmp", QImage::Format_Grayscale8, {36, 23}},
                {"bmp", QImage::Format_Grayscale16, {37, 2}},   {"dds", QImage::Format_RGB888, {37, 23}},
                {"dds", QImage::Format_RGBA64, {37, 23}},       {"ktx2", QImage::Format_RGBA8888, {37, 23}},
                {"ktx2", QImage::Format_RGBX64, {37, 23}}};
    // Each case gets its own seed, so no two images share their noise.
    quint32 seed = 200;
    for (const auto &row : rows)
        QTest::addRow("%s %d", row.suffix, int(row.format))
            << QString::fromLatin1(row.suffix) << withDensity(TestData::noise(row.size, row.format, seed++));
}

// BMP without alpha as the toolkit's writer gives it, and uncompressed textures as the GPU
// texture encoder lays them out.
void RowWritersTest::sameBytesAsTheWholeEncoders()
{
    QFETCH(QString, suffix);
    QFETCH(QImage, image);
    QByteArray expected;
    if (ImageFormats::isGpuTexture("texture." + suffix)) {
        // The encoder receives the entire image and the same options that streamed() chooses for a
        // texture suffix.
        QVERIFY(ImageFormats::ofPath("texture." + suffix)->encode(image, WriteOptions{PngWriter::Compression::Default, uncompressed()}, &expected));
    } else {
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, suffix.toLatin1()).write(image));
    }
    // Bands of 5 do not divide 23 rows, so the last one has 3.
    QCOMPARE(streamed(suffix, image, 5), expected);
}

// TGA byte for byte: the header, rows bottom-up in B, G, R(, A) order, the 2.0 footer; and
// the toolkit's plug-in writes the same, on a device that cannot seek too.
void RowWritersTest::tgaBytes()
{
    // Sixteen different byte values, so any exchange of channels, pixels or rows changes the
    // output.
    QImage image(2, 2, QImage::Format_RGBA8888);
    const uchar pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Rows are copied one by one through scanLine, which does not depend on how the image aligns
    // them.
    for (int y = 0; y < 2; ++y)
        std::copy_n(pixels + 8 * y, 8, image.scanLine(y));
    // The text is 17 characters, so a length of 18 includes its closing zero byte. With the 8 zero
    // bytes in front the footer is 26 bytes.
    const QByteArray footer = QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    // The length is given because the zeros would otherwise end the string. These are the 16
    // header bytes common to both cases: type 2, width 2 and height 2; pixel depth and descriptor
    // follow below.
    const QByteArray header("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0", 16);
    // 0x20 is 32 bits a pixel, and 0x08 is 8 alpha bits with the top-down bit clear. The first
    // pixel stored is therefore the left one of the bottom row, 9, 10, 11, 12, which becomes 0b 0a
    // 09 0c.
    QCOMPARE(streamed("tga", image, 1),
             header + "\x20\x08" + QByteArray("\x0b\x0a\x09\x0c\x0f\x0e\x0d\x10\x03\x02\x01\x04\x07\x06\x05\x08") + footer);
    const QImage opaque = image.convertToFormat(QImage::Format_RGB888);
    // Without alpha the descriptor is 0, which needs an explicit length again, and each pixel
    // shrinks to three bytes.
    QCOMPARE(streamed("tga", opaque, 1),
             header + QByteArray("\x18\0", 2) + QByteArray("\x0b\x0a\x09\x0f\x0e\x0d\x03\x02\x01\x07\x06\x05") + footer);

    // Has to come before the QImageWriter below, which finds the TGA format through the registered
    // plug-ins.
    ImageFormatPlugins::ensureRegistered();
    QProcess cat;
    // A process is a sequential device: the writer cannot go back to fill in a header, and cat
    // returns what it was given for comparison.
    cat.start("cat", {});
    QVERIFY(cat.waitForStarted());
    QVERIFY(QImageWriter(&cat, "tga").write(image));
    // cat ends when its input does; with the channel left open the wait below would run into its
    // time limit.
    cat.closeWriteChannel();
    QVERIFY(cat.waitForFinished(10000));
    QCOMPARE(cat.readAllStandardOutput(), streamed("tga", image, 1));
}

// Strips that end inside bands decode to the image, at every compression.
void RowWritersTest::pngStripsDecodeToTheImage()
{
    const QImage image = TestData::noise(QSize(301, 1900), QImage::Format_RGBA8888, 7);
    // None of these heights is chosen to match the strips; 871 splits the 1900 rows into 871, 871
    // and 158.
    for (int band : {1, 200, 871}) {
        const QByteArray bytes = streamed("png", image, band);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "png");
        // Zero lifts Qt's limit on the memory an image may take, so the result does not depend on
        // that setting.
        reader.setAllocationLimit(0);
        // The reader may pick another pixel format for the same colours, and images of different
        // formats do not compare as equal.
        QCOMPARE(reader.read().convertToFormat(QImage::Format_RGBA8888), image);
    }
}

void RowWritersTest::wholeOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<GpuTextureOptions>("gpu");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("why");
    GpuTextureOptions mips = uncompressed();
    mips.mips = true;
    GpuTextureOptions zstd = uncompressed();
    zstd.supercompression = GpuTextureOptions::Supercompression::Zstd;
    // Supercompression stays at its default, so the encoding is the one thing that can cause the
    // refusal.
    GpuTextureOptions bc1;
    bc1.encoding = GpuTextureOptions::Encoding::Bc1;
    QTest::newRow("png") << "a.png" << GpuTextureOptions() << 8 << QString();
    // Covers the long form of the suffix and capital letters together.
    QTest::newRow("TIFF") << "a.TIFF" << GpuTextureOptions() << 16 << QString();
    QTest::newRow("tga") << "a.tga" << GpuTextureOptions() << 8 << QString();
    QTest::newRow("bmp") << "a.bmp" << GpuTextureOptions() << 8 << QString();
    QTest::newRow("dds none") << "a.dds" << uncompressed() << 8 << QString();
    QTest::newRow("ktx2 none") << "a.ktx2" << uncompressed() << 16 << QString();
    // The same file name and options as the next row; depth alone decides. Automatic encoding at
    // 16 bits can go in rows, while at 8 bits it means BC7.
    QTest::newRow("dds automatic at 16") << "a.dds" << GpuTextureOptions() << 16 << QString();
    QTest::newRow("dds automatic at 8") << "a.dds" << GpuTextureOptions() << 8 << QStringLiteral("a BC7 texture");
    QTest::newRow("ktx2 bc1") << "a.ktx2" << bc1 << 8 << QStringLiteral("a BC1 texture");
    QTest::newRow("dds mips") << "a.dds" << mips << 8 << QStringLiteral("a texture with mipmaps");
    QTest::newRow("ktx2 zstd") << "a.ktx2" << zstd << 8 << QStringLiteral("a zstd-compressed texture");
    QTest::newRow("jpg") << "a.jpg" << GpuTextureOptions() << 8 << QStringLiteral("a .jpg file");
}

void RowWritersTest::wholeOnly()
{
    QFETCH(QString, file);
    QFETCH(GpuTextureOptions, gpu);
    QFETCH(int, depth);
    QFETCH(QString, why);
    QCOMPARE(RowWriter::wholeOnly(file, WriteOptions{PngWriter::Compression::Fast, gpu}, depth), why);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    std::unique_ptr<RowWriter> writer;
    // The depth passed to wholeOnly and the layout given to start must describe the same image, or
    // the two answers could not be compared.
    const QImage::Format format = depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
    const Result started = RowWriter::start(file, &buffer, RowLayout{QSize(4, 4), format},
                                            WriteOptions{PngWriter::Compression::Fast, gpu}, &writer);
    QCOMPARE(started.ok(), why.isEmpty());
    // Only the beginning is compared, because start may put more words after the reason.
    if (!why.isEmpty())
        QVERIFY(started.reason().startsWith(why));
}

// Rows past the image's end, rows of another width or format and rows missing at the end are
// failures.
void RowWritersTest::bandsThatDoNotFitFail()
{
    const QImage image = TestData::noise(QSize(8, 8), QImage::Format_RGBA8888, 3);
    for (const char *suffix : {"png", "tif", "tga", "bmp", "dds"}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        std::unique_ptr<RowWriter> writer;
        QVERIFY(RowWriter::start(QStringLiteral("a.") + suffix, &buffer, RowLayout::of(image),
                                 WriteOptions{PngWriter::Compression::Fast, uncompressed()}, &writer));
        // One pixel too narrow; the layout given at the start says 8.
        QVERIFY2(!writer->write(image.copy(0, 0, 7, 2)), suffix);
        QVERIFY2(!writer->write(image.copy(0, 0, 8, 2).convertToFormat(QImage::Format_RGB888)), suffix);
        // Has to succeed after two refused bands: a band that does not fit must neither count as
        // rows nor spoil the writer.
        QVERIFY2(writer->write(image.copy(0, 0, 8, 6)), suffix);
        // Six rows are in, so three more would make 9 of 8.
        QVERIFY2(!writer->write(image.copy(0, 0, 8, 3)), suffix);
        // The refused band added nothing, so two rows are still missing and the file cannot be
        // completed.
        QVERIFY2(!writer->finish(), suffix);
    }
}

void RowWritersTest::writeRowsWritesWhatWriteWrites_data()
{
    addImageSuffixes();
}

// The file, the hash taken while it was written and its size, with the source asked for
// bands of the writer's height, top to bottom.
void RowWritersTest::writeRowsWritesWhatWriteWrites()
{
    QFETCH(QString, suffix);
    // Larger than a band of TGA and BMP rows, and than a PNG band on few cores.
    const QImage image = withDensity(TestData::noise(QSize(301, 4000), QImage::Format_RGBA8888, 11));
    QVERIFY(ImageFileWriter::write(path("whole." + suffix), image));
    // Gives the write something to replace, so the comparison below also shows that the old
    // content is gone.
    QVERIFY(TestData::writeFile(path("rows." + suffix), "the old file"));
    QList<QPair<int, int>> asked;
    WriteGuard guard;
    // The target is declared to the guard before the write that is checked against it.
    guard.addOutput(path("rows." + suffix));
    ImageFileWriter::Written written;
    QVERIFY(ImageFileWriter::writeRows({path("rows." + suffix), RowLayout::of(image), rowsOf(image, &asked)},
                                       PngWriter::Compression::Default, guard, &written));
    const QByteArray bytes = TestData::readFile(path("rows." + suffix));
    QCOMPARE(bytes, TestData::readFile(path("whole." + suffix)));
    QCOMPARE(written.file.path, path("rows." + suffix));
    QCOMPARE(written.file.size, bytes.size());
    // Compared with a hash of the bytes read back from disk, so it must cover exactly what ended
    // up in the file.
    QCOMPARE(written.file.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QVERIFY(!written.inPlace);
    QVERIFY(!asked.isEmpty());
    int next = 0;
    for (const auto &[first, count] : asked) {
        QCOMPARE(first, next);
        // All bands have the height of the first, except the one that reaches the image's end.
        // With the check on the start this rules out gaps, overlaps and repeated requests.
        QVERIFY(count == asked.constFirst().second || first + count == image.height());
        next = first + count;
    }
    QCOMPARE(next, image.height());
}

// A BC7 texture needs the whole image: it is asked for at once and encoded as before; an
// uncompressed one is asked for in bands. Both are the texture encoder's bytes.
void RowWritersTest::writeRowsOfTextures()
{
    const QImage image = TestData::noise(QSize(20, 12), QImage::Format_RGBA8888, 12);
    // At 8 bytes a pixel this is 9.6 million bytes, enough to be asked for in more than one band;
    // an image that fitted in one would fail the check on the number of requests.
    const QImage wide = TestData::noise(QSize(4000, 300), QImage::Format_RGBA64, 16);
    const struct {
        QString file;
        QImage image;
        GpuTextureOptions gpu;
        bool whole;
    } cases[] = {{"texture.dds", image, GpuTextureOptions(), true}, {"texture.ktx2", wide, uncompressed(), false}};
    for (const auto &each : cases) {
        QList<QPair<int, int>> asked;
        WriteGuard guard;
        guard.addOutput(path(each.file));
        QVERIFY(ImageFileWriter::writeRows({path(each.file), RowLayout::of(each.image), rowsOf(each.image, &asked)},
                                           PngWriter::Compression::Default, guard, nullptr, {}, each.gpu));
        // One request means the whole image was taken at once, and more than one means bands.
        QCOMPARE(asked.size() == 1, each.whole);
        QByteArray expected;
        QVERIFY(ImageFormats::ofPath(each.file)->encode(each.image, WriteOptions{PngWriter::Compression::Default, each.gpu}, &expected));
        QCOMPARE(TestData::readFile(path(each.file)), expected);
    }
}

// A source found damaged half-way: its own reason, the old file as it was and no other file.
void RowWritersTest::failingSourceLeavesTheOldFile()
{
    const QImage image = TestData::noise(QSize(301, 1900), QImage::Format_RGBA8888, 13);
    for (const char *suffix : {"png", "tif", "tga", "bmp", "ktx2"}) {
        const QString target = path(QStringLiteral("texture.") + suffix);
        QVERIFY(TestData::writeFile(target, "the old file"));
        // Listed again for each suffix, because the targets of earlier rounds are still in the
        // directory.
        const QStringList before = files();
        WriteGuard guard;
        guard.addOutput(target);
        const ImageFileWriter::RowSource failing = [&image](int first, int count, QImage *rows) {
            // Half of 1900 is 950, so the first band that ends past row 950 fails, while bands
            // before it are delivered as usual.
            if (first + count > image.height() / 2)
                return Result::failure(QStringLiteral("'rock.png': the file is truncated"));
            *rows = image.copy(0, first, image.width(), count);
            return Result();
        };
        const Result written = ImageFileWriter::writeRows({target, RowLayout::of(image), failing},
                                                          PngWriter::Compression::Fast, guard, nullptr, {},
                                                          uncompressed());
        // The source's words must arrive unchanged, with nothing put before or after them.
        QCOMPARE(written.reason(), QStringLiteral("'rock.png': the file is truncated"));
        QCOMPARE(TestData::readFile(target), QByteArray("the old file"));
        QCOMPARE(files(), before);
    }
}

// A target the run reads is never written, and its source never asked.
void RowWritersTest::refusedTargetLeavesTheOldFile()
{
    const QImage image = TestData::noise(QSize(16, 16), QImage::Format_RGB888, 14);
    const QString target = path("map.png");
    QVERIFY(TestData::writeFile(target, "a source of the run"));
    WriteGuard guard;
    // The path is registered as an input and as an output, and the input has to win.
    guard.addInput(target, QStringLiteral("the map"));
    guard.addOutput(target);
    QList<QPair<int, int>> asked;
    const Result written = ImageFileWriter::writeRows({target, RowLayout::of(image), rowsOf(image, &asked)},
                                                      PngWriter::Compression::Fast, guard, nullptr);
    QVERIFY(written.failed());
    // An empty list shows that the refusal comes before any pixels are fetched.
    QVERIFY(asked.isEmpty());
    QCOMPARE(TestData::readFile(target), QByteArray("a source of the run"));
    QCOMPARE(files(), QStringList{"map.png"});
}

void RowWritersTest::cancelAtAnyStepLeavesTheOldFile_data()
{
    addImageSuffixes();
}

// A whole image's write tells its progress rising to the whole; cancelled at any step, it
// is not asked again and leaves the old file as it was.
void RowWritersTest::cancelAtAnyStepLeavesTheOldFile()
{
    QFETCH(QString, suffix);
    const QImage image = TestData::noise(QSize(301, 1900), QImage::Format_RGBA8888, 15);
    const QString target = path("texture." + suffix);
    QList<QPair<int, int>> steps;
    // Returning true lets the write go on, so this first run records every step of a complete
    // write for the cancelled runs below.
    QVERIFY(ImageFileWriter::write(target, image, PngWriter::Compression::Fast, nullptr, [&steps](int done, int total) {
        steps.append({done, total});
        return true;
    }));
    // At least a start and an end are required, which also makes the calls to first and last
    // valid.
    QVERIFY(steps.size() >= 2);
    QCOMPARE(steps.first().first, 0);
    QCOMPARE(steps.last().first, steps.last().second);
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY(steps[i].first >= steps[i - 1].first && steps[i].second == steps[0].second);

    // Puts back known content, since the complete write above has replaced the target.
    QVERIFY(TestData::writeFile(target, "the previous export"));
    const QStringList before = files();
    for (qsizetype stop = 0; stop < steps.size(); ++stop) {
        qsizetype step = 0;
        // Answers true for the first `stop` calls and false at the next. With stop = 2, calls 0
        // and 1 go on and call 2 cancels, leaving step at 3.
        const Result cancelled = ImageFileWriter::write(target, image, PngWriter::Compression::Fast, nullptr,
                                                        [&step, stop](int, int) { return step++ < stop; });
        QVERIFY2(cancelled.isCancelled(), qPrintable(QStringLiteral("step %1: %2").arg(stop).arg(cancelled.reason())));
        // Another call after the refusal would raise the count beyond stop + 1.
        QCOMPARE(step, stop + 1);
        QCOMPARE(TestData::readFile(target), QByteArray("the previous export"));
        QCOMPARE(files(), before);
    }
}

QTEST_GUILESS_MAIN(RowWritersTest)
#include "tst_rowwriters.moc"
