/*
 * Draws a small picture as raw rows, has libpng write it to memory as a PNG in the form a Variant
 * asks for, and compares what PngDecoder and SourceImageReader make of it with Qt's own reading.
 * Damaged files come from the same fixtures by patching bytes at known chunk offsets, with
 * checksums recomputed where the damage should lie elsewhere. The last tests wrap the PNG in icon
 * containers or run the command line, and check what reaches the error stream. The memory budget,
 * the message sink and the stderr descriptor belong to the whole process, so a test that changes
 * one puts it back before its first check.
 */
#include "base/MemoryBudget.h"
#include "base/MessageHandler.h"
#include "CliProcess.h"
#include "imageio/PngDecoder.h"
#include "imageio/SourceImageReader.h"
#include "TestData.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <functional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Declared ahead because withPaletteCut uses both before their definitions.
quint32 crcOf(const QByteArray &file, qsizetype chunkAt, quint32 length);
qsizetype chunkAt(const QByteArray &file, const QByteArray &type);

// One way a PNG file can store the same small picture.
struct Variant
{
    // The defaults describe a plain 8-bit gray file, which grayFixture takes as it is.
    int colourType = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    bool transparency = false;
    bool interlaced = false;
    // Stays 0 for files without a palette; setPalette has room for 256 entries at the most.
    int paletteSize = 0;
    // Entries left of the palette once written: indices past the palette's end.
    int paletteKept = 0;
};

// Both sides must fit in one byte: icoHolding stores each as a single char, and the width 0 case
// clears only the two low bytes of the width.
const QSize kSize(13, 11);

// A palette pixel is a single index, so it falls under the default with gray.
int channelsOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Repeatable bytes that reach every sample value; palette indices stay within the palette
// unless it is short.
QByteArray rowsOf(const Variant &variant)
{
    // Rows are padded to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2 bytes, and 16-bit
    // RGB gives 624 bits, or 78 bytes.
    const int rowBytes = (kSize.width() * channelsOf(variant.colourType) * variant.depth + 7) / 8;
    QByteArray rows(rowBytes * kSize.height(), Qt::Uninitialized);
    // Only colour type and depth go into the seed. expectedImage relies on this: the same variant
    // without transparency gets the very same pixels.
    quint32 state = quint32(variant.colourType * 131 + variant.depth);
    for (char &byte : rows) {
        // The unsigned product wraps modulo 2^32. The top byte is taken because the low bits of
        // such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return rows;
}

// libpng calls this for each piece it writes; the io pointer is the QByteArray that writeFixture
// gave to png_set_write_fn.
void appendTo(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// The first pixel's sample `index`.
int firstSample(const QByteArray &rows, int index, int depth)
{
    // Going through uchar keeps bytes from 0x80 up positive where char is signed; a negative value
    // would spoil the shifts below.
    const auto byte = [&rows](int at) { return int(uchar(rows[at])); };
    if (depth == 16)
        return byte(index * 2) << 8 | byte(index * 2 + 1);
    if (depth == 8)
        return byte(index);
    // Below 8 bits there is one channel, so `index` plays no part, and the first pixel sits in the
    // high bits. At depth 2 the byte 0xB4 gives 0xB4 >> 6 = 2, then 2 & 3 = 2.
    return byte(0) >> (8 - depth) & ((1 << depth) - 1);
}

// The first pixel's colour is the transparent one, so some pixels are.
void setTransparency(png_structp png, png_infop info, const Variant &variant, const QByteArray &rows)
{
    if (variant.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_byte alphas[5] = {0, 40, 128, 200, 255};
        // Entries beyond the alphas given count as opaque. The minimum keeps the list within the
        // palette: a 1-bit file with 2 entries gets only the alphas 0 and 40.
        png_set_tRNS(png, info, alphas, qMin(5, variant.paletteSize), nullptr);
        return;
    }
    png_color_16 colour = {};
    colour.gray = png_uint_16(firstSample(rows, 0, variant.depth));
    if (variant.colourType == PNG_COLOR_TYPE_RGB) {
        colour.red = png_uint_16(firstSample(rows, 0, variant.depth));
        colour.green = png_uint_16(firstSample(rows, 1, variant.depth));
        colour.blue = png_uint_16(firstSample(rows, 2, variant.depth));
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
}

void setPalette(png_structp png, png_infop info, const Variant &variant)
{
    png_color palette[256];
    // The casts wrap modulo 256. Since 41 is odd, i * 41 takes a different value for each of the
    // 256 indices, so no two entries share a colour and a wrong index shows in the picture.
    for (int i = 0; i < variant.paletteSize; ++i)
        palette[i] = {png_byte(i * 41), png_byte(255 - i * 3), png_byte(i * 7 + 9)};
    png_set_PLTE(png, info, palette, variant.paletteSize);
}

// Written by libpng itself, so the fixture is what any PNG writer could produce.
bool writeFixture(const Variant &variant, const QByteArray &rows, QByteArray *file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback set, libpng reports a failure by jumping back here. The jump runs no
    // destructors, so the locals created further down are plain values.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, appendTo, nullptr);
    png_set_IHDR(png, info, png_uint_32(kSize.width()), png_uint_32(kSize.height()), variant.depth,
                 variant.colourType, variant.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (variant.colourType == PNG_COLOR_TYPE_PALETTE)
        setPalette(png, info, variant);
    if (variant.transparency)
        setTransparency(png, info, variant, rows);
    // Writes the header chunks, so the palette and transparency have to be set by now to come
    // before the image data.
    png_write_info(png, info);
    // Gives 7 for Adam7 and 1 otherwise. Each pass is handed every full row, and libpng picks the
    // pixels that belong to that pass.
    const int passes = png_set_interlace_handling(png);
    const qsizetype rowBytes = rows.size() / kSize.height();
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < kSize.height(); ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(rows.constData() + y * rowBytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// libpng refuses to write indices past the palette, so the palette is cut afterwards.
QByteArray withPaletteCut(const QByteArray &file, int kept)
{
    const qsizetype at = chunkAt(file, "PLTE");
    const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
    // A chunk is 4 bytes of length, 4 of type, the data and a 4-byte checksum. Keeping 10 colours
    // copies 8 + 30 bytes and adds four zeros as room for the new checksum.
    QByteArray chunk = file.mid(at, 8 + kept * 3).append(4, '\0');
    qToBigEndian(quint32(kept * 3), chunk.data());
    // Computed only once the data is in its final form; the checksum goes right behind it.
    qToBigEndian(crcOf(chunk, 0, quint32(kept * 3)), chunk.data() + 8 + kept * 3);
    // The old chunk is skipped by its old length: 256 colours take 12 + 768 = 780 bytes.
    return file.left(at) + chunk + file.mid(at + 12 + length);
}

// Returns an empty array if libpng refused the variant, which sameImageAsTheToolkit checks before
// it goes on.
QByteArray fixture(const Variant &variant)
{
    QByteArray file;
    if (!writeFixture(variant, rowsOf(variant), &file))
        return QByteArray();
    return variant.paletteKept > 0 ? withPaletteCut(file, variant.paletteKept) : file;
}

QByteArray grayFixture()
{
    return fixture(Variant());
}

// Gives a null image if Qt cannot read the bytes, so callers check for that before comparing.
QImage readWithToolkit(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

// The toolkit's reader scrambles 16-bit colour with a transparent colour; the same picture
// without it, with alpha 0 where the first pixel's colour is, is what a sound reading gives.
QImage expectedImage(const Variant &variant, const QByteArray &file)
{
    if (variant.colourType != PNG_COLOR_TYPE_RGB || variant.depth != 16 || !variant.transparency)
        return readWithToolkit(file);
    Variant opaque = variant;
    opaque.transparency = false;
    // The opaque twin has the same rows, and RGBA64 keeps all 16 bits of each sample, which also
    // makes the QRgba64 view of the scan lines below valid.
    QImage expected = readWithToolkit(fixture(opaque)).convertToFormat(QImage::Format_RGBA64);
    // setTransparency made the first pixel's colour the transparent one. It is copied out here
    // because the loop changes that very pixel first, and later pixels must still be compared with
    // its opaque value.
    const QRgba64 transparent = expected.pixelColor(0, 0).rgba64();
    for (int y = 0; y < expected.height(); ++y) {
        auto *row = reinterpret_cast<QRgba64 *>(expected.scanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if (row[x] == transparent)
                row[x].setAlpha(0);
        }
    }
    return expected;
}

Result decode(const QByteArray &bytes, QImage *image)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return PngDecoder::decode(&buffer, image);
}

quint32 crcOf(const QByteArray &file, qsizetype chunkAt, quint32 length)
{
    // The checksum covers type and data but not the length field: it starts 4 bytes into the chunk
    // and runs over length + 4 bytes.
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(file.constData() + chunkAt + 4), uInt(length + 4)));
}

// Where the first chunk named `type` starts; -1 if there is none.
qsizetype chunkAt(const QByteArray &file, const QByteArray &type)
{
    // The first chunk follows the 8-byte PNG signature.
    qsizetype at = 8;
    // Length and type must both lie inside the file before they are read.
    while (at + 8 <= file.size()) {
        if (file.mid(at + 4, 4) == type)
            return at;
        // Length, type and checksum add 12 bytes to the data: the header chunk at 8 holds 13
        // bytes, so the next one starts at 8 + 12 + 13 = 33.
        at += 12 + qFromBigEndian<quint32>(file.constData() + at);
    }
    return -1;
}

// Takes the array by value, so the caller's good file stays unchanged and can serve for further
// damage.
QByteArray withByte(QByteArray file, qsizetype at, char value)
{
    file[at] = value;
    return file;
}

// A header byte changed and its checksum made right: only libpng's header checks object.
QByteArray withHeaderByte(const QByteArray &file, int offset, char value)
{
    // `offset` counts within the header's data, which starts at 16, after the signature, the
    // length and the type. Bytes 0 to 3 are the width, big-endian, and byte 8 is the bit depth.
    QByteArray changed = withByte(file, 16 + offset, value);
    // The header chunk starts at 8 and holds 13 bytes, so its checksum lies at 29.
    qToBigEndian(crcOf(changed, 8, 13), changed.data() + 8 + 8 + 13);
    return changed;
}

// The image data cut in half, with a right length and checksum and the end chunk after it.
QByteArray withHalfTheImageData(const QByteArray &file)
{
    const qsizetype at = chunkAt(file, "IDAT");
    const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
    QByteArray cut = file.left(at);
    // Copies length, type and the first half of the data; the length field is then overwritten to
    // match.
    QByteArray chunk = file.mid(at, 8 + length / 2);
    qToBigEndian(quint32(length / 2), chunk.data());
    cut.append(chunk).append(4, '\0');
    // `cut` holds everything before the chunk unchanged, so the chunk still starts at `at` and the
    // checksum can be computed in place.
    qToBigEndian(crcOf(cut, at, length / 2), cut.data() + at + 8 + length / 2);
    return cut.append(file.mid(chunkAt(file, "IEND")));
}

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    // Lowest byte first, as icon files store numbers: 22 in 4 bytes becomes 16 00 00 00 in hex.
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i) & 0xFF));
    return out;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

// An icon file whose one image is `png`, its directory claiming the fixture's size.
QByteArray icoHolding(const QByteArray &png)
{
    // A 6-byte file header and one 16-byte directory entry come before the picture, which is why
    // its offset is given as 22.
    return littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(1, 2) + char(kSize.width()) + char(kSize.height())
        + littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(32, 2) + littleEndian(quint32(png.size()), 4)
        + littleEndian(22, 4) + png;
}

QByteArray icnsHolding(const QByteArray &png)
{
    // Both lengths count their own headers: the entry is 8 bytes more than the picture, and the
    // file 8 more than the entry.
    return "icns" + bigEndian32(quint32(16 + png.size())) + "ic07" + bigEndian32(quint32(8 + png.size())) + png;
}

QByteArray withHeaderChecksumWrong(const QByteArray &file)
{
    // Byte 29 is the first of the header's checksum. A XOR with a value other than zero is sure to
    // change it.
    return withByte(file, 29, char(file[29] ^ 0x5A));
}

// Filled by collect while it is the message sink; libpngPrintsNothing clears it first, so lines
// from an earlier row do not count.
QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// What `run` writes to the error stream itself, past the message handler.
QByteArray errorStreamOf(const std::function<void()> &run)
{
    QTemporaryFile capture;
    // The text is not empty, so a comparison with an empty array fails instead of passing without
    // a capture.
    if (!capture.open())
        return "cannot capture the error stream";
    // Sends out what is still buffered, so that earlier output does not land in the capture.
    std::fflush(stderr);
#ifdef Q_OS_WIN
    // Swapping the descriptor itself also catches C code that prints straight to stderr, as libpng
    // does by default.
    const int saved = _dup(2);
    _dup2(capture.handle(), 2);
    run();
    // Must come before the descriptor is put back, or buffered text would go to the real stream
    // and be missing from the capture.
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
#else
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
#endif
    // The writes through the descriptor left the file position at the end.
    capture.seek(0);
    return capture.readAll();
}

} // namespace

// Lets QTest columns and QFETCH carry a Variant; the macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Variant)

class PngDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then calls its partner once for each row.
    void sameImageAsTheToolkit_data();
    void sameImageAsTheToolkit();
    void endChunkWithoutChecksumReads();
    void damagedGivesLibpngsReason_data();
    void damagedGivesLibpngsReason();
    void budgetCountsTheDecodedPixels_data();
    void budgetCountsTheDecodedPixels();
    void libpngPrintsNothing_data();
    void libpngPrintsNothing();
    void oneLineOnTheErrorStream_data();
    void oneLineOnTheErrorStream();
};

void PngDecoderTest::sameImageAsTheToolkit_data()
{
    QTest::addColumn<Variant>("variant");
    struct Kind
    {
        const char *name;
        int colourType;
        QList<int> depths;
        bool transparency;
    };
    const Kind kinds[] = {
        {"gray", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, false},
        {"gray tRNS", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true},
        {"gray alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
        {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}, false},
        {"rgb tRNS", PNG_COLOR_TYPE_RGB, {8, 16}, true},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, false},
        {"palette tRNS", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},
    };
    // The table gives 26 combinations of kind and depth; with the two short palettes below that is
    // 28, and 56 rows with and without interlacing.
    for (const bool interlaced : {false, true}) {
        for (const Kind &kind : kinds) {
            for (const int depth : kind.depths) {
                Variant variant{kind.colourType, depth, kind.transparency, interlaced, 0};
                // One entry for each index the depth can express, 16 at depth 4, so random rows
                // never point past the palette.
                if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
                    variant.paletteSize = depth == 8 ? 256 : 1 << depth;
                QTest::addRow("%s %d%s", kind.name, depth, interlaced ? " Adam7" : "") << variant;
            }
        }
        // 256 colours are written and 10 kept, so indices from 10 up have no colour.
        QTest::addRow("palette 8 short%s", interlaced ? " Adam7" : "")
            << Variant{PNG_COLOR_TYPE_PALETTE, 8, false, interlaced, 256, 10};
        QTest::addRow("palette 1 of one colour%s", interlaced ? " Adam7" : "")
            << Variant{PNG_COLOR_TYPE_PALETTE, 1, false, interlaced, 2, 1};
    }
}

void PngDecoderTest::sameImageAsTheToolkit()
{
    QFETCH(Variant, variant);
    const QByteArray file = fixture(variant);
    QVERIFY(!file.isEmpty());
    const QImage expected = expectedImage(variant, file);
    // Without this, two failed readings would count as equal null images.
    QVERIFY(!expected.isNull());
    QImage ours;
    const Result decoded = decode(file, &ours);
    QVERIFY2(decoded, qPrintable(decoded.reason()));
    QCOMPARE(ours.format(), expected.format());
    QCOMPARE(ours.colorTable(), expected.colorTable());
    QVERIFY(ours == expected);

    // The same bytes again through SourceImageReader, which has to arrive at the same picture as
    // the direct decode.
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImage source;
    QVERIFY(SourceImageReader::read(&buffer, QStringLiteral("map.png"), &source));
    QVERIFY(source == expected);
}

// Some writers leave it out; the toolkit's reader takes such files, and so does ours.
void PngDecoderTest::endChunkWithoutChecksumReads()
{
    // The end chunk comes last and has no data, so its checksum is the file's last four bytes.
    const QByteArray file = grayFixture().chopped(4);
    const QImage expected = readWithToolkit(file);
    QVERIFY(!expected.isNull());
    QImage ours;
    QVERIFY(decode(file, &ours));
    QVERIFY(ours == expected);
}

void PngDecoderTest::damagedGivesLibpngsReason_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("aPngByItsSignature");
    const QByteArray good = grayFixture();
    QTest::newRow("header checksum") << withHeaderChecksumWrong(good) << "IHDR: CRC error" << true;
    QTest::newRow("bit depth 3") << withHeaderByte(good, 8, 3) << "Invalid IHDR data" << true;
    // The width is 13, so its upper bytes are already 0 and clearing the lowest makes it 0.
    QTest::newRow("width 0") << withHeaderByte(withHeaderByte(good, 2, 0), 3, 0) << "Invalid IHDR data" << true;
    QTest::newRow("half the image data") << withHalfTheImageData(good) << "Not enough image data" << true;
    const qsizetype imageData = chunkAt(good, "IDAT");
    // Past length, type and data: the first byte of the stored checksum.
    const qsizetype imageDataEnd = imageData + 8 + qFromBigEndian<quint32>(good.constData() + imageData);
    QTest::newRow("image data checksum") << withByte(good, imageDataEnd, char(good[imageDataEnd] ^ 1))
                                         << "IDAT: CRC error" << true;
    // Eight bytes of chunk header and two of zlib header come first, so this is the first byte of
    // the compressed data, whose lowest bit marks the last block. The chunk's checksum is left as
    // it was.
    QTest::newRow("image data damaged") << withByte(good, imageData + 10, char(good[imageData + 10] ^ 1))
                                        << "IDAT: invalid block type" << true;
    QTest::newRow("not a PNG") << QByteArray("GIF89a, not a PNG at all") << "Not a PNG file" << false;
}

void PngDecoderTest::damagedGivesLibpngsReason()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QFETCH(bool, aPngByItsSignature);
    // Starts with a picture already in place, to show that a failed decode leaves the caller's
    // image alone.
    QImage image(1, 1, QImage::Format_RGB32);
    const QImage before = image;
    const Result decoded = decode(file, &image);
    QVERIFY(decoded.failed());
    QCOMPARE(decoded.reason(), reason);
    QVERIFY(image == before);
    // Without the PNG signature, only the direct decoder's reason is pinned down.
    if (!aPngByItsSignature)
        return;
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    const Result read = SourceImageReader::read(&buffer, QStringLiteral("map.png"), &image);
    QCOMPARE(read.reason(), reason);
}

void PngDecoderTest::budgetCountsTheDecodedPixels_data()
{
    QTest::addColumn<int>("colourType");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("fits");
    // A budget of six bytes a pixel: sixteen-bit colour decodes at eight.
    QTest::newRow("8-bit RGBA") << int(PNG_COLOR_TYPE_RGB_ALPHA) << 8 << true;
    QTest::newRow("16-bit gray") << int(PNG_COLOR_TYPE_GRAY) << 16 << true;
    QTest::newRow("16-bit RGB") << int(PNG_COLOR_TYPE_RGB) << 16 << false;
    QTest::newRow("16-bit RGBA") << int(PNG_COLOR_TYPE_RGB_ALPHA) << 16 << false;
}

void PngDecoderTest::budgetCountsTheDecodedPixels()
{
    QFETCH(int, colourType);
    QFETCH(int, depth);
    QFETCH(bool, fits);
    Variant variant;
    variant.colourType = colourType;
    variant.depth = depth;
    QBuffer buffer;
    buffer.setData(fixture(variant));
    buffer.open(QIODevice::ReadOnly);
    // 13 x 11 x 6 = 858 bytes: four bytes a pixel need 572 and fit, eight need 1144 and do not.
    MemoryBudget::setBytes(qint64(kSize.width()) * kSize.height() * 6);
    QImage image;
    const Result read = SourceImageReader::read(&buffer, QStringLiteral("map.png"), &image);
    // Put back before the checks, since a failing one returns at once and would leave the tiny
    // budget to later tests.
    MemoryBudget::setBytes(MemoryBudget::machineDefault());
    QCOMPARE(bool(read), fits);
    if (!fits)
        QVERIFY2(read.reason().contains(QStringLiteral("more than the memory budget")), qPrintable(read.reason()));
}

void PngDecoderTest::libpngPrintsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    const QByteArray good = grayFixture();
    const QByteArray damaged = withHeaderChecksumWrong(good);
    QTest::newRow("png") << "crc.png" << damaged << "IHDR: CRC error";
    QTest::newRow("png in ico") << "crc.ico" << icoHolding(damaged) << "ICO image 1: IHDR: CRC error";
    QTest::newRow("png in icns") << "crc.icns" << icnsHolding(damaged) << "ICNS image 1: IHDR: CRC error";
    // An empty reason marks a file that has to read well; libpngPrintsNothing then checks the size
    // instead of the messages.
    QTest::newRow("good png in ico") << "good.ico" << icoHolding(good) << QString();
    QTest::newRow("good png in icns") << "good.icns" << icnsHolding(good) << QString();
}

// Probe and read, as the window's load buttons and the command line use them.
void PngDecoderTest::libpngPrintsNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(TestData::writeFile(path, file));
    g_messages.clear();
    MessageHandler::setSink(collect);
    Result read;
    QImage image;
    const QByteArray printed = errorStreamOf([&] {
        SourceImageReader::size(path);
        read = SourceImageReader::read(path, &image);
    });
    // Both the sink and the error stream are back in place before the first check can return.
    MessageHandler::setSink(nullptr);
    QCOMPARE(printed, QByteArray());
    QCOMPARE(read.reason(), reason);
    if (reason.isEmpty()) {
        QCOMPARE(image.size(), kSize);
        return;
    }
    // The text is not lost: it still reaches the message handler, just not the stream.
    QVERIFY2(g_messages.contains(QStringLiteral("libpng error: IHDR: CRC error")), qPrintable(g_messages.join('\n')));
}

void PngDecoderTest::oneLineOnTheErrorStream_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("err");
    const QString ours = QStringLiteral("vantrel-cli: 'crc.png': not an image Vantrel can read: IHDR: CRC error\n");
    const QString libpng = QStringLiteral("vantrel-cli: warning: libpng error: IHDR: CRC error\n");
    // Quiet runs show only the tool's own line; --verbose puts libpng's message before it as a
    // warning.
    QTest::newRow("quiet") << QStringList() << ours;
    QTest::newRow("verbose") << QStringList{"--verbose"} << libpng + ours;
}

void PngDecoderTest::oneLineOnTheErrorStream()
{
    QFETCH(QStringList, options);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QByteArray good = grayFixture();
    QVERIFY(TestData::writeFile(dir.filePath(QStringLiteral("crc.png")), withHeaderChecksumWrong(good)));
    // Runs inside the folder, so the error line names the file as it was typed, without a path.
    const CliRun run = CliProcess::run(QStringList{"pack", "-r", "crc.png", "-o", "out.png"} + options, dir.path(), {}, 60000);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, err);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.png"))));
}

// The class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(PngDecoderTest)
#include "tst_pngdecoder.moc"
