/*
 * Builds small TGA files in memory from a layout description and checks that the reader decodes
 * them to the expected picture or refuses them with the right words. One level pattern feeds both
 * sides: tgaFile turns it into header, ID, colour map and pixel bytes, while expectedImage turns
 * it straight into a QImage, so the two must change together. Malformed cases start from a good
 * file and change single bytes or cut it short. The later tests send the same bytes through the
 * command line and the main window. Test files go into one temporary directory shared by the whole
 * run.
 */
#include "imageio/ImageFormatPlugins.h"
#include "app/MainWindow.h"
#include "CliProcess.h"
#include "MainWindowInspector.h"
#include "imageio/SourceImageReader.h"
#include "TestData.h"
#include "imageio/TgaDecoder.h"
#include "WindowDriver.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How a fixture file lays out the same small picture.
struct TgaLayout
{
    // Types 1, 2 and 3 are raw colour-mapped, true-colour and grayscale; 9, 10 and 11 are the same
    // three run-length encoded. The other fields must agree with the type: mapEntryBits counts
    // only for colour-mapped files, whose pixelBits is the index width.
    int imageType = 2;
    int pixelBits = 24;
    int mapEntryBits = 0;
    int alphaBits = 0;
    bool topDown = false;
    bool rightToLeft = false;
    QSize size = QSize(5, 3);
    // Gives a file that is not colour-mapped a map all the same, which the decoder has to step
    // over to find the pixels.
    bool skippedColourMap = false;

    bool runLength() const { return imageType >= 9; }
    // Drops the run-length bit, so 9 becomes 1, 10 becomes 2 and 11 becomes 3.
    int kind() const { return imageType & 7; }
    bool alphaUsed() const
    {
        // A 32-bit pixel's fourth byte is alpha whatever the descriptor says, as other
        // readers take it; 16-bit pixels carry alpha only when the descriptor says so.
        return kind() == 1 ? mapEntryBits == 32 : pixelBits == 32 || (alphaBits > 0 && pixelBits == 16);
    }
};

// The header declares this as the index of the first map entry. With four entries the valid pixel
// indices are 3 to 6, so a decoder that forgets to subtract it picks wrong colours.
constexpr int kMapFirst = 3;
constexpr char kImageId[] = "id!";
const char kFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";

// Runs of equal pixels, literals, and a run that crosses from one row into the next.
int levelAt(const QSize &size, int x, int y)
{
    // At 5 x 3 the table fills the picture once: the two 2s end row 0 and start row 1, and 0s do
    // the same between rows 1 and 2. Other sizes wrap round, so in a 5 x 5 picture row 3 repeats
    // row 0.
    static const int levels[] = {0, 0, 0, 1, 2, 2, 3, 1, 1, 0, 0, 3, 3, 3, 3};
    return levels[(y * size.width() + x) % 15];
}

// Channel values that 5-bit fields hold exactly; alpha 0, 200 and 77 test the attribute bits.
const QRgb kColours[] = {qRgba(0, 66, 255, 255), qRgba(255, 0, 132, 0), qRgba(66, 132, 0, 200),
                         qRgba(132, 255, 66, 77)};
// Indexed by the same levels as kColours, so both tables need an entry for each level from 0 to 3.
const int kGrays[] = {0, 77, 200, 255};

QRgb expectedColour(int level, int bits, bool alpha)
{
    const QRgb colour = kColours[level];
    // A 16-bit pixel has one attribute bit, so alpha comes back as all or nothing: 200 becomes
    // 255, while 77 and 0 become 0. At 32 bits the value survives as it is, and without alpha the
    // pixel is opaque.
    const int a = !alpha ? 255 : bits == 16 ? (qAlpha(colour) >= 128 ? 255 : 0) : qAlpha(colour);
    return qRgba(qRed(colour), qGreen(colour), qBlue(colour), a);
}

// Works from the levels and never from the encoded bytes. Row order, direction and run-length
// coding are ignored, because they must not alter the decoded picture.
QImage expectedImage(const TgaLayout &layout)
{
    if (layout.kind() == 3) {
        QImage image(layout.size, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.scanLine(y)[x] = uchar(kGrays[levelAt(layout.size, x, y)]);
        return image;
    }
    // For a colour-mapped file the precision of a colour is set by the map entry, not by the 8-bit
    // index.
    const int bits = layout.kind() == 1 ? layout.mapEntryBits : layout.pixelBits;
    QImage image(layout.size, layout.alphaUsed() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, expectedColour(levelAt(layout.size, x, y), bits, layout.alphaUsed()));
    return image;
}

// TGA stores its 16-bit numbers low byte first: 301 is 0x012D and is written as 2D 01.
void appendLittleEndian16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// The attribute bits always carry the colour's alpha, so a decoder that should ignore them shows it.
QByteArray encodedColour(QRgb colour, int bits)
{
    QByteArray bytes;
    if (bits == 15 || bits == 16) {
        // Five bits each of red, green and blue below the attribute bit. The third colour (66,
        // 132, 0, alpha 200) gives 8 << 10, 16 << 5, 0 and 0x8000, which is 0xA200 and goes out as
        // 00 A2.
        const int value = (qRed(colour) >> 3) << 10 | (qGreen(colour) >> 3) << 5 | qBlue(colour) >> 3
            | (qAlpha(colour) >= 128 ? 0x8000 : 0);
        appendLittleEndian16(bytes, value);
        return bytes;
    }
    // Whole-byte colours are stored blue first.
    bytes.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
    if (bits == 32)
        bytes.append(char(qAlpha(colour)));
    return bytes;
}

QByteArray encodedPixel(const TgaLayout &layout, int level)
{
    switch (layout.kind()) {
    case 1:
        // Indices are stored relative to the declared first entry, so level 0 is written as 3 and
        // level 3 as 6.
        return QByteArray(1, char(level + kMapFirst));
    case 3:
        return QByteArray(1, char(kGrays[level]));
    default:
        return encodedColour(kColours[level], layout.pixelBits);
    }
}

// Packs whole pixels into packets of at most 128. The scan takes no notice of row ends, so a
// packet may span two rows and the decoder has to carry it over. For the bottom-up 5 x 3 gray
// picture the levels 0 3 3 3 3 2 3 1 1 0 0 0 0 1 2 become a literal of 1, a run of 4, a literal of
// 2, runs of 2 and 4, and a literal of 2: 14 bytes in all.
QByteArray runLengthEncoded(const QByteArray &pixels, int bytesPerPixel)
{
    const int count = pixels.size() / bytesPerPixel;
    const auto pixel = [&](int i) { return pixels.mid(i * bytesPerPixel, bytesPerPixel); };
    QByteArray out;
    for (int i = 0; i < count;) {
        int run = 1;
        while (i + run < count && run < 128 && pixel(i + run) == pixel(i))
            ++run;
        // The top bit marks a run and the low seven bits hold its length less one, so four equal
        // pixels start with 0x83 and 128 with 0xFF.
        if (run > 1) {
            out.append(char(0x80 | (run - 1))).append(pixel(i));
            i += run;
            continue;
        }
        int literal = 1;
        // The literal stops before a pixel that equals its successor, leaving that pair to begin
        // the next run. The last pixel has no successor and is always taken if there is room.
        while (i + literal < count && literal < 128
               && !(i + literal + 1 < count && pixel(i + literal) == pixel(i + literal + 1)))
            ++literal;
        out.append(char(literal - 1)).append(pixels.mid(i * bytesPerPixel, literal * bytesPerPixel));
        i += literal;
    }
    return out;
}

// Walks the pixels in file order and maps each position back to picture coordinates, so the stored
// order changes while the picture stays the same.
QByteArray pixelData(const TgaLayout &layout)
{
    QByteArray pixels;
    const QSize size = layout.size;
    for (int row = 0; row < size.height(); ++row) {
        // Without topDown the file begins with the bottom row: for height 3, stored row 0 is
        // picture row 2.
        const int y = layout.topDown ? row : size.height() - 1 - row;
        for (int column = 0; column < size.width(); ++column) {
            const int x = layout.rightToLeft ? size.width() - 1 - column : column;
            pixels.append(encodedPixel(layout, levelAt(size, x, y)));
        }
    }
    // The length is rounded up to whole bytes, so 15-bit pixels take 2.
    return layout.runLength() ? runLengthEncoded(pixels, (layout.pixelBits + 7) / 8) : pixels;
}

QByteArray colourMap(const TgaLayout &layout)
{
    QByteArray map;
    if (layout.kind() == 1) {
        for (QRgb colour : kColours)
            map.append(encodedColour(colour, layout.mapEntryBits));
    } else if (layout.skippedColourMap) {
        // Two 24-bit entries of filler, matching the length and entry size that header() declares
        // for this case. If the two disagreed, the pixels would start at the wrong offset.
        map = QByteArray(2 * 3, char(0x55));
    }
    return map;
}

// Always 18 bytes. The malformed cases patch it by offset: 0 ID length, 1 map type, 2 image type,
// 5 map length, 7 map entry bits, 12 width, 14 height, 16 pixel bits. Any change of order here
// breaks them.
QByteArray header(const TgaLayout &layout)
{
    const bool hasMap = layout.kind() == 1 || layout.skippedColourMap;
    QByteArray bytes;
    // The terminating zero of the ID string is not part of the file, so the declared length is 3.
    bytes.append(char(sizeof kImageId - 1)).append(char(hasMap ? 1 : 0)).append(char(layout.imageType));
    appendLittleEndian16(bytes, layout.kind() == 1 ? kMapFirst : 0);
    appendLittleEndian16(bytes, layout.kind() == 1 ? 4 : hasMap ? 2 : 0);
    bytes.append(char(layout.kind() == 1 ? layout.mapEntryBits : hasMap ? 24 : 0));
    appendLittleEndian16(bytes, 0);
    appendLittleEndian16(bytes, 0);
    appendLittleEndian16(bytes, layout.size.width());
    appendLittleEndian16(bytes, layout.size.height());
    bytes.append(char(layout.pixelBits));
    // The low bits hold the number of alpha bits, 0x10 marks columns stored from the right and
    // 0x20 rows stored from the top. A top-right file with 8 alpha bits has 0x38.
    bytes.append(char(layout.alphaBits | (layout.rightToLeft ? 0x10 : 0) | (layout.topDown ? 0x20 : 0)));
    return bytes;
}

QByteArray tgaFile(const TgaLayout &layout, bool footer = true)
{
    QByteArray bytes = header(layout) + QByteArray(kImageId, sizeof kImageId - 1) + colourMap(layout)
        + pixelData(layout);
    // The footer is 26 bytes: eight zeros, the 17-character signature and the string's own
    // terminating zero, which belongs to the format and is why the full sizeof is used.
    return footer ? bytes + QByteArray(kFooter, sizeof kFooter) : bytes;
}

// The pixels are 8-bit indices whatever the entry size, and alphaBits stays 0 even for 32-bit
// entries, whose fourth byte still counts as alpha.
TgaLayout colourMapped(int entryBits, bool runLength)
{
    TgaLayout layout;
    layout.imageType = runLength ? 9 : 1;
    layout.pixelBits = 8;
    layout.mapEntryBits = entryBits;
    return layout;
}

TgaLayout trueColour(int bits, int alphaBits, bool runLength)
{
    TgaLayout layout;
    layout.imageType = runLength ? 10 : 2;
    layout.pixelBits = bits;
    layout.alphaBits = alphaBits;
    return layout;
}

TgaLayout grayscale(bool runLength)
{
    TgaLayout layout;
    layout.imageType = runLength ? 11 : 3;
    layout.pixelBits = 8;
    return layout;
}

// Decodes through the program's source reader, as the load buttons do.
QImage decodedFile(const QString &path, const QByteArray &bytes)
{
    QImage image;
    // The result of the read is not passed on; a null image is how callers see a refusal.
    if (TestData::writeFile(path, bytes))
        SourceImageReader::read(path, &image);
    return image;
}

// Takes the bytes by value, so the caller's good file stays intact and calls can be nested to
// patch several bytes.
QByteArray withByte(QByteArray bytes, int at, int value)
{
    bytes[at] = char(value);
    return bytes;
}

// Makes a file whose picture is far larger than its bytes: each 2-byte packet stands for 128
// pixels of gray 0x40. The square of the side has to be a multiple of 128 for the runs to fill the
// picture exactly; 2048 gives 32768 packets, or 65536 bytes.
QByteArray grayRunsClaiming(int side)
{
    TgaLayout layout = grayscale(true);
    layout.size = QSize(side, side);
    QByteArray bytes = header(layout) + QByteArray(kImageId, sizeof kImageId - 1);
    for (qint64 packet = 0; packet < qint64(side) * side / 128; ++packet)
        bytes.append(char(0xFF)).append(char(0x40));
    return bytes;
}

} // namespace

// Lets a layout travel through QVariant, which test data columns and QFETCH rely on. It has to
// stand outside the unnamed namespace because it specialises a Qt template.
Q_DECLARE_METATYPE(TgaLayout)

class TgaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test calls a slot ending in _data to build the rows for the slot of the same name, then
    // runs that slot once per row.
    void decodesEveryLayout_data();
    void decodesEveryLayout();
    void readsBackWhatWasWritten_data();
    void readsBackWhatWasWritten();
    void malformedGivesNullImage_data();
    void malformedGivesNullImage();
    void cutShortAnywhereGivesNullImage_data();
    void cutShortAnywhereGivesNullImage();
    void allocationLimitHolds();
    void refusalSaysWhatIsWrong_data();
    void refusalSaysWhatIsWrong();
    void emptyFileIsCalledEmptyByBothFrontEnds();
    void loadButtonsReadTga_data();
    void loadButtonsReadTga();
    void malformedTgaIsRefusedOnLoad();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Removed with its contents when the test object is destroyed. Tests reuse file names from row
    // to row, so each must write its file before reading it.
    QTemporaryDir m_dir;
};

void TgaTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Fixtures are written through the toolkit, which needs our TGA writer.
    ImageFormatPlugins::ensureRegistered();
}

void TgaTest::decodesEveryLayout_data()
{
    QTest::addColumn<TgaLayout>("layout");
    QList<QPair<QByteArray, TgaLayout>> kinds;
    for (int bits : {15, 16, 24, 32})
        kinds.append({"colour-mapped, " + QByteArray::number(bits) + "-bit entries", colourMapped(bits, false)});
    // 16-bit pixels declare one alpha bit and 32-bit ones eight. The two rows after these declare
    // none, where 32-bit pixels must keep their alpha and 16-bit ones must come out opaque.
    for (int bits : {15, 16, 24, 32})
        kinds.append({"true-colour " + QByteArray::number(bits) + "-bit", trueColour(bits, bits == 16 ? 1 : bits == 32 ? 8 : 0, false)});
    kinds.append({"32-bit, alpha bits 0", trueColour(32, 0, false)});
    kinds.append({"16-bit, alpha bits 0", trueColour(16, 0, false)});
    kinds.append({"grayscale 8-bit", grayscale(false)});

    const struct {
        const char *name;
        bool topDown;
        bool rightToLeft;
    } origins[] = {{"bottom-left", false, false}, {"top-left", true, false}, {"bottom-right", false, true},
                   {"top-right", true, true}};
    for (const auto &[name, kind] : kinds) {
        for (bool runLength : {false, true}) {
            for (const auto &origin : origins) {
                TgaLayout layout = kind;
                // The kinds are listed raw and get the run-length bit here, 2 | 8 being 10. Eleven
                // kinds, two codings and four origins make 88 rows.
                layout.imageType = (kind.imageType & 7) | (runLength ? 8 : 0);
                layout.topDown = origin.topDown;
                layout.rightToLeft = origin.rightToLeft;
                QTest::addRow("%s, %s, %s", name.constData(), runLength ? "RLE" : "raw", origin.name) << layout;
            }
        }
    }

    TgaLayout skipped = trueColour(24, 0, false);
    skipped.skippedColourMap = true;
    QTest::newRow("true-colour with a colour map to skip") << skipped;
    // Large enough to cross the reader's buffer many times, with runs and rows of odd length.
    for (bool runLength : {false, true}) {
        TgaLayout large = trueColour(32, 8, runLength);
        large.size = QSize(301, 203);
        QTest::addRow("301 x 203, %s", runLength ? "RLE" : "raw") << large;
    }
}

void TgaTest::decodesEveryLayout()
{
    QFETCH(TgaLayout, layout);
    const QImage decoded = decodedFile(path("layout.tga"), tgaFile(layout));
    const QImage expected = expectedImage(layout);
    // Compared ahead of the pixels so that a wrong decision about alpha shows up as a format
    // mismatch.
    QCOMPARE(decoded.format(), expected.format());
    QCOMPARE(decoded, expected);
}

void TgaTest::readsBackWhatWasWritten_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("opaque, 24-bit") << QImage::Format_RGB32;
    QTest::newRow("with alpha, 32-bit") << QImage::Format_ARGB32;
}

void TgaTest::readsBackWhatWasWritten()
{
    QFETCH(QImage::Format, format);
    QImage image(67, 41, QImage::Format_ARGB32);
    // The factors keep each channel within a byte: red reaches 66 * 3 = 198 and green 40 * 5 =
    // 200. Alpha is x on every fourth diagonal and 255 elsewhere, so the alpha row holds both
    // opaque and partly transparent pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 3, y * 5, (x * y) % 256, (x + y) % 4 ? 255 : x));
    image = image.convertToFormat(format);
    QVERIFY(image.save(path("written.tga"), "TGA"));
    QImage read;
    QVERIFY(SourceImageReader::read(path("written.tga"), &read));
    QCOMPARE(read, image);
}

void TgaTest::malformedGivesNullImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray gray = tgaFile(grayscale(false));
    const QByteArray mapped = tgaFile(colourMapped(24, false));
    // Offset of the first index: header, ID, then four map entries of 3 bytes, 33 in all. The
    // fifteen indices fill offsets 33 to 47.
    const int mappedPixels = 18 + 3 + 4 * 3;
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("header only") << gray.left(18);
    QTest::newRow("width 0") << withByte(withByte(gray, 12, 0), 13, 0);
    QTest::newRow("height 0") << withByte(withByte(gray, 14, 0), 15, 0);
    // 8 and 12 are 0 and 4 with the run-length bit added, so masking that bit off must not make
    // them acceptable.
    for (int type : {0, 4, 8, 12, 32, 255})
        QTest::addRow("image type %d", type) << withByte(gray, 2, type);
    QTest::newRow("true-colour 12-bit") << withByte(withByte(gray, 2, 2), 16, 12);
    QTest::newRow("grayscale 16-bit") << withByte(gray, 16, 16);
    QTest::newRow("colour map type 2") << withByte(gray, 1, 2);
    QTest::newRow("colour-mapped without a map") << withByte(withByte(mapped, 1, 0), 5, 0);
    QTest::newRow("colour map of length 0") << withByte(mapped, 5, 0);
    QTest::newRow("colour map entries of 20 bits") << withByte(mapped, 7, 20);
    QTest::newRow("colour-mapped 16-bit indices") << withByte(mapped, 16, 16);
    // Writes index 7 where 6 is the highest the map holds. The next row writes 2, just below the
    // first entry, and the one after puts 255 in the very last pixel.
    QTest::newRow("index past the map") << withByte(mapped, mappedPixels + 4, kMapFirst + 4);
    QTest::newRow("index below the first entry") << withByte(mapped, mappedPixels, kMapFirst - 1);
    QTest::newRow("index 255 in a map of 4") << withByte(mapped, mappedPixels + 14, 255);

    // Keeps the header and ID alone; the rows below add their own packets for a picture of 15
    // pixels.
    const QByteArray grayHeader = tgaFile(grayscale(true)).left(18 + 3);
    // 0x8F is a run of 16, one pixel too many.
    QTest::newRow("run past the image") << grayHeader + QByteArray("\x8F\x10", 2);
    // Runs of 10 and 6: the first fits, the second passes the end by one. The check therefore has
    // to count the pixels already filled, not just the packet's own length.
    QTest::newRow("run past the image after good runs") << grayHeader + QByteArray("\x89\x10\x85\x20", 4);
    QTest::newRow("literal past the image") << grayHeader + QByteArray("\x0F") + QByteArray(16, '\x30');
    // A run of exactly 15 would fill the picture, but the file ends before the pixel to repeat.
    QTest::newRow("run with its pixel missing") << grayHeader + QByteArray("\x8E", 1);
    QTest::newRow("65535 x 65535 in a few bytes")
        << withByte(withByte(withByte(withByte(gray, 12, 0xFF), 13, 0xFF), 14, 0xFF), 15, 0xFF);
    // Claims 255 bytes of ID in a file of 38 bytes, so the skip runs off the end.
    QTest::newRow("image ID longer than the file") << withByte(gray, 0, 255).left(18 + 20);
}

void TgaTest::malformedGivesNullImage()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(decodedFile(path("malformed.tga"), bytes).isNull());
}

void TgaTest::cutShortAnywhereGivesNullImage_data()
{
    QTest::addColumn<TgaLayout>("layout");
    QTest::newRow("colour-mapped, RLE") << colourMapped(32, true);
    QTest::newRow("true-colour 16-bit, RLE") << trueColour(16, 1, true);
    QTest::newRow("true-colour 24-bit, raw") << trueColour(24, 0, false);
    QTest::newRow("grayscale, RLE") << grayscale(true);
}

void TgaTest::cutShortAnywhereGivesNullImage()
{
    QFETCH(TgaLayout, layout);
    // Without the footer, each byte is one the picture needs. With it, a cut inside the footer
    // would leave all the pixels in place and the file could still decode.
    const QByteArray bytes = tgaFile(layout, false);
    // Shows that the uncut file is good, so the refusals below come from the cut. The gray row is
    // 18 + 3 + 14 = 35 bytes, which gives lengths 0 to 34 to try.
    QVERIFY(!decodedFile(path("whole.tga"), bytes).isNull());
    for (int length = 0; length < bytes.size(); ++length)
        QVERIFY2(decodedFile(path("cut.tga"), bytes.left(length)).isNull(), qPrintable(QString::number(length)));
}

void TgaTest::allocationLimitHolds()
{
    // 4 MB of pixels in 64 KB of runs: only the allocation limit stands in the way.
    QByteArray bytes = grayRunsClaiming(2048);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The limit is global to the process and counted in megabytes. It is put back before any
    // check, because a failing check returns at once and would leave later tests with 1 MB.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    QImage refused;
    const Result refusal = TgaDecoder::decode(&buffer, &refused);
    QImageReader::setAllocationLimit(limit);
    QVERIFY(refused.isNull());
    QCOMPARE(refusal.reason(), QStringLiteral("a 2048 x 2048 TGA is over the reader's allocation limit"));

    // The refused attempt may have moved the read position. The same bytes must then decode under
    // the restored limit, which shows that the limit alone caused the refusal.
    QVERIFY(buffer.seek(0));
    QImage accepted;
    QVERIFY(TgaDecoder::decode(&buffer, &accepted));
    QCOMPARE(accepted.size(), QSize(2048, 2048));
    QCOMPARE(accepted.pixelColor(2047, 2047), QColor(0x40, 0x40, 0x40));
}

void TgaTest::refusalSaysWhatIsWrong_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Opens each expected message except the one for the empty file, which stands on its own.
    const QString notTga = QStringLiteral("Not a TGA image Vantrel can read: ");
    const QByteArray gray = tgaFile(grayscale(false));
    QTest::newRow("empty file") << QByteArray() << "The file is empty (0 bytes)";
    // The third byte is 'e', 101, read as the image type. The second, 'h', is no valid map type
    // either, so this row also fixes that the image type is judged first.
    QTest::newRow("words") << QByteArray("these are words, not a picture of any kind\n")
                           << notTga + "its header names no image type a TGA file has (type 101)";
    QTest::newRow("zeros") << QByteArray(100, '\0') << notTga + "the TGA file holds no image (type 0)";
    QTest::newRow("type 0 with pixels") << withByte(gray, 2, 0) << notTga + "the TGA file holds no image (type 0)";
    QTest::newRow("colour map type 2") << withByte(gray, 1, 2)
                                       << notTga + "its header names no colour map type a TGA file has (type 2)";
    QTest::newRow("height 0") << withByte(withByte(gray, 14, 0), 15, 0)
                              << notTga + "its header gives the image no pixels (5 x 0)";
    // Type 32 is a type TGA files can have, unlike 101 above, so the refusal is about what is
    // supported and also names the pixel size.
    QTest::newRow("Huffman-coded") << withByte(gray, 2, 32)
                                   << notTga + "TGA image type 32 with 8 bits a pixel is not one Vantrel reads";
    QTest::newRow("true-colour 12-bit") << withByte(withByte(gray, 2, 2), 16, 12)
                                        << notTga + "TGA image type 2 with 12 bits a pixel is not one Vantrel reads";
}

// A file that is no TGA is not told its image type is one Vantrel does not read.
void TgaTest::refusalSaysWhatIsWrong()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QVERIFY(TestData::writeFile(path("refused.tga"), bytes));
    QImage image;
    const Result read = SourceImageReader::read(path("refused.tga"), &image);
    QVERIFY(read.failed());
    QCOMPARE(read.reason(), reason);
    QVERIFY(image.isNull());
}

// The window and the command line share the reader, and so its words.
void TgaTest::emptyFileIsCalledEmptyByBothFrontEnds()
{
    QVERIFY(TestData::writeFile(path("empty.tga"), QByteArray()));
    // Runs inside the temporary directory with a bare file name, so the message is expected to
    // quote just that name. The window's message below carries the same name without quotes.
    const CliRun cli = CliProcess::run({"pack", "-r", "empty.tga", "-o", "packed.png"}, m_dir.path());
    QVERIFY(cli.exitCode > 0);
    QVERIFY2(cli.err.contains(QStringLiteral("'empty.tga': ")) && cli.err.contains(QStringLiteral("The file is empty (0 bytes)")),
             qPrintable(cli.err));
    QVERIFY(!QFileInfo::exists(path("packed.png")));

    MainWindow window;
    WindowDriver driver(window);
    window.show();
    const QList<SeenMessage> seen = driver.load("btn_RedLoad", path("empty.tga"), 1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].informativeText, QStringLiteral("empty.tga: The file is empty (0 bytes)"));
}

void TgaTest::loadButtonsReadTga_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<TgaLayout>("layout");
    QTest::newRow("grayscale RLE into green") << "btn_GreenLoad" << grayscale(true);
    QTest::newRow("colour-mapped into blue") << "btn_BlueLoad" << colourMapped(24, false);
    QTest::newRow("16-bit RLE as packed texture") << "btn_StartFromImg" << trueColour(16, 1, true);
}

void TgaTest::loadButtonsReadTga()
{
    QFETCH(QString, button);
    QFETCH(TgaLayout, layout);
    layout.size = QSize(5, 5); // square, so no size warning comes between
    QVERIFY(TestData::writeFile(path("load.tga"), tgaFile(layout)));

    MainWindow window;
    WindowDriver driver(window);
    MainWindowInspector inspect(window);
    window.show();
    QCOMPARE(driver.load(qPrintable(button), path("load.tga")).size(), 0);

    const QImage expected = expectedImage(layout);
    // A packed texture fills several slots, so the whole source image is compared. The alpha slot
    // must be filled too, since this 16-bit file declares an alpha bit.
    if (button == "btn_StartFromImg") {
        QCOMPARE(inspect.sourceImage(), expected);
        QVERIFY(inspect.slot(TextureChannel::Alpha).hasTexture);
        return;
    }
    // The data rows name no third button here, so anything but green is taken as blue.
    const ChannelState &slot = inspect.slot(button == "btn_GreenLoad" ? TextureChannel::Green : TextureChannel::Blue);
    QVERIFY(slot.hasTexture);
    QCOMPARE(slot.image, expected);
    // Fifteen characters reach just past the size and its separator; the rest of the line is left
    // unchecked.
    QCOMPARE(driver.infoLine(0).left(15), QStringLiteral("Source: 5 x 5 |"));
}

void TgaTest::malformedTgaIsRefusedOnLoad()
{
    // 25 bytes are the header, the ID and the first two packets, which give 5 of the 15 pixels.
    QVERIFY(TestData::writeFile(path("bad.tga"), tgaFile(grayscale(true)).left(25)));

    MainWindow window;
    WindowDriver driver(window);
    MainWindowInspector inspect(window);
    window.show();
    const QList<SeenMessage> seen = driver.load("btn_RedLoad", path("bad.tga"), 1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("Invalid image"));
    QVERIFY(!inspect.slot(TextureChannel::Red).hasTexture);
}

QTEST_MAIN(TgaTest)
#include "tst_tga.moc"
