/*
 * Makes source files of many kinds, reads them in process or through the command line tool, and
 * checks samples, messages, exit codes and memory use. Expected samples are computed rather than
 * stored: the TIFF writer and the check call the same position formulas, so both sides change
 * together. Faulty files come from sound ones by overwriting or inserting bytes, or are built
 * chunk by chunk. Runs under an address space limit happen in a separate process, so the limit
 * does not touch the test itself.
 */
#include "base/MemoryBudget.h"
#include "CliProcess.h"
#include "imageio/ExrReader.h"
#include "imageio/JpegReader.h"
#include "imageio/PngWriter.h"
#include "imageio/SourceImageReader.h"
#include "Samples16.h"
#include "TestData.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// One way a TIFF file can store samples.
enum class Colour { Gray, GrayAlpha, Rgb, Rgba, Palette };

// One cell of the layout matrix the TIFF test walks through. `bits` matters for integer samples;
// with `floating` set the writer stores 32-bit floats whatever it says.
struct TiffLayout {
    Colour colour = Colour::Gray;
    int bits = 8;
    // Set, each component has strips or tiles of its own; clear, the components of a pixel lie
    // side by side.
    bool separate = false;
    bool tiled = false;
    bool floating = false;
};

} // namespace

// Lets QVariant, and so the test's data table, carry a layout. The macro has to stand at global
// scope, which is why the unnamed namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(TiffLayout)

namespace {

// Odd sides, so that the last strip and the edge tiles are partial.
const QSize kSize(37, 23);

int samplesOf(Colour colour)
{
    switch (colour) {
    case Colour::GrayAlpha:
        return 2;
    case Colour::Rgb:
        return 3;
    case Colour::Rgba:
        return 4;
    // Gray and palette: a palette pixel stores just its index.
    default:
        return 1;
    }
}

// The value written for sample `s` of pixel (x, y): every bit of the depth varies.
quint32 valueAt(int x, int y, int s, int bits)
{
    // At 16 bits the sum is cut to its low half: (36, 22), sample 3, gives 206161 and keeps 9553.
    // At 8 bits the next byte is folded in first, so it counts as well: (1, 0), sample 0, gives
    // 2039, or 0x07F7, and 0xF7 ^ 0x07 is 240.
    const quint32 mixed = quint32(x) * 2039u + quint32(y) * 4099u + quint32(s) * 12345u + quint32(x * y) * 7u;
    return bits == 8 ? (mixed ^ (mixed >> 8)) & 0xFF : mixed & 0xFFFF;
}

float floatAt(int x, int y, int s)
{
    // Spans -468.75 to about 555.23, so there are values below 0 and above 1 to map or clamp.
    // Dividing by 64 is exact in a float: 2039 becomes -436.890625, and the file adds no rounding
    // of its own.
    return float(int(valueAt(x, y, s, 16)) - 30000) / 64.0f;
}

// The 16-bit colour table written for a palette of `bits`.
std::vector<quint16> tableOf(int bits, int channel)
{
    // A TIFF colour map has one entry per possible index and channel: 256 at 8 bits, 65536 at 16.
    std::vector<quint16> table(size_t(1) << bits);
    // Each channel gets a table of its own, so swapped channels show. At 8 bits, entry 7 is 1799
    // in red, 1900 in green and 2001 in blue. At 16 bits the multipliers 1, 3 and 5 are odd, so no
    // value repeats within a channel even though the products wrap.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = quint16(bits == 8 ? (i * 257 + size_t(channel) * 101) & 0xFFFF : (i * (size_t(channel) * 2 + 1) + 977) & 0xFFFF);
    return table;
}

// Writes `layout` with libtiff, every sample from valueAt or floatAt.
bool writeTiff(const QString &path, const TiffLayout &layout)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    const int samples = samplesOf(layout.colour);
    const int bits = layout.floating ? 32 : layout.bits;
    const int bytes = bits / 8;
    // The tags come before any pixel data, since libtiff works out the sizes and numbers of strips
    // and tiles from them.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kSize.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kSize.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(layout.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    const bool colour = layout.colour == Colour::Rgb || layout.colour == Colour::Rgba;
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 uint16_t(layout.colour == Colour::Palette ? PHOTOMETRIC_PALETTE : colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    if (layout.colour == Colour::GrayAlpha || layout.colour == Colour::Rgba) {
        // Declares the last sample as alpha that is not multiplied into the colours, so the
        // colours are expected back as written.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (layout.colour == Colour::Palette) {
        std::vector<quint16> red = tableOf(layout.bits, 0), green = tableOf(layout.bits, 1), blue = tableOf(layout.bits, 2);
        // libtiff copies the tables, so the vectors need not outlive this block.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // TIFF wants tile sides in multiples of 16. The 37 x 23 image then takes 3 x 2 tiles, the
    // right and bottom ones partly outside it; as strips it takes five, the last with three rows.
    const int blockWidth = layout.tiled ? 16 : kSize.width();
    const int blockHeight = layout.tiled ? 16 : 5;
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(blockWidth));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(blockHeight));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(blockHeight));
    }
    // Planar files run the block loops once per component with one sample a pixel; the others run
    // them once with all samples together.
    const int planes = layout.separate ? samples : 1;
    const int perPixel = layout.separate ? 1 : samples;
    std::vector<uchar> block(size_t(blockWidth * blockHeight * perPixel * bytes));
    bool written = true;
    for (int plane = 0; plane < planes && written; ++plane) {
        for (int top = 0; top < kSize.height() && written; top += blockHeight) {
            for (int left = 0; left < kSize.width() && written; left += blockWidth) {
                // The buffer is reused, so it is cleared, or the part of an edge tile outside the
                // image would hold the previous tile's samples.
                std::fill(block.begin(), block.end(), uchar(0));
                // A tile is written at full size with its padding, a strip with just the rows the
                // image has left: 3 for the one starting at row 20.
                const int rows = layout.tiled ? blockHeight : std::min(blockHeight, kSize.height() - top);
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < blockWidth; ++c) {
                        const int x = left + c, y = top + r;
                        if (x >= kSize.width() || y >= kSize.height())
                            continue;
                        for (int p = 0; p < perPixel; ++p) {
                            const int s = layout.separate ? plane : p;
                            // Byte offset within the block. In a contiguous 16-bit RGB tile, row
                            // 1, column 2, component 1 is at ((1 * 16 + 2) * 3 + 1) * 2 = 110.
                            uchar *at = block.data() + ((r * blockWidth + c) * perPixel + p) * bytes;
                            if (layout.floating) {
                                const float v = floatAt(x, y, s);
                                // Copied byte by byte because the buffer is one of uchar. Samples
                                // are in the machine's byte order, which libtiff uses for a file
                                // opened with "w".
                                std::memcpy(at, &v, sizeof v);
                            } else if (bits == 8) {
                                *at = uchar(valueAt(x, y, s, 8));
                            } else {
                                const quint16 v = quint16(valueAt(x, y, s, 16));
                                std::memcpy(at, &v, sizeof v);
                            }
                        }
                    }
                }
                const tmsize_t size = tmsize_t(rows * blockWidth * perPixel * bytes);
                // libtiff returns the number of bytes taken, or -1, so anything but the full size
                // ends the three loops.
                written = layout.tiled
                    ? TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, uint32_t(left), uint32_t(top), 0, uint16_t(plane)),
                                           block.data(), size) == size
                    : TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane)), block.data(), size)
                        == size;
            }
        }
    }
    // Closing writes the directory and frees the handle, so it is done after a failed write too.
    TIFFClose(tiff);
    return written;
}

// The sample the image holds for component `c` of (x, y), at the image's depth: gray images
// have one component, the others four.
quint32 componentAt(const QImage &image, int x, int y, int c)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return image.constScanLine(y)[x];
    case QImage::Format_Grayscale16:
        return reinterpret_cast<const quint16 *>(image.constScanLine(y))[x];
    // The index itself, not the colour it stands for; the colour table is checked apart from the
    // samples.
    case QImage::Format_Indexed8:
        return image.constScanLine(y)[x];
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        // Four 16-bit words a pixel in the order red, green, blue, alpha: component 2 of x = 3 is
        // word 14.
        return reinterpret_cast<const quint16 *>(image.constScanLine(y))[x * 4 + c];
    default: {
        // The remaining formats are compared at 8 bits a component, whatever their order in
        // memory, through QRgb.
        const QRgb pixel = image.pixel(x, y);
        const int values[] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
        return quint32(values[c]);
    }
    }
}

// What component `c` of (x, y) must hold for `layout`.
quint32 expectedAt(const TiffLayout &layout, int x, int y, int c, const FloatRange &range)
{
    if (layout.floating) {
        // Linear from the range onto 16 bits. With a range of -100 to 300, a sample of 0 is a
        // quarter of the way: 16383.75, rounded to 16384. The range must not be empty. Alpha is
        // mapped otherwise, so the caller replaces this result for component 3.
        const double unit = (floatAt(x, y, c) - range.low) / (range.high - range.low);
        return quint32(std::lround(std::clamp(unit, 0.0, 1.0) * 65535.0));
    }
    switch (layout.colour) {
    case Colour::Gray:
        return valueAt(x, y, 0, layout.bits);
    case Colour::GrayAlpha:
        // Gray with alpha is expected as a colour image: the gray sample in red, green and blue,
        // and the second sample as alpha.
        return valueAt(x, y, c == 3 ? 1 : 0, layout.bits);
    case Colour::Rgb:
        // A file without alpha has to read as opaque at the image's depth.
        return c == 3 ? (layout.bits == 8 ? 0xFF : 0xFFFF) : valueAt(x, y, c, layout.bits);
    case Colour::Rgba:
        return valueAt(x, y, c, layout.bits);
    case Colour::Palette: {
        const quint32 index = valueAt(x, y, 0, layout.bits);
        // An 8-bit palette stays indexed, so the index is what the image holds. A 16-bit index is
        // expected to be looked up already, giving the table's 16-bit colour and full alpha.
        if (layout.bits == 8)
            return index;
        return c == 3 ? 0xFFFF : tableOf(16, c)[index];
    }
    }
    return 0;
}

// Names the test row and, with its spaces replaced, the file, so two layouts in the matrix must
// not give the same text.
QString describe(const TiffLayout &layout)
{
    // Indexed by the enumerator's value: the order has to follow that of Colour.
    static const char *const names[] = {"gray", "gray+alpha", "RGB", "RGBA", "palette"};
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(names[int(layout.colour)]))
        .arg(layout.floating ? QStringLiteral("float") : QString::number(layout.bits))
        .arg(layout.separate ? QStringLiteral("planar") : QStringLiteral("contig"))
        .arg(layout.tiled ? QStringLiteral("tiles") : QStringLiteral("strips"));
}

// Writes a TIFF with one sample layout libtiff takes but no reader here should: raw
// scanlines of `samples` samples of `bits` in `sampleFormat`.
bool writeUnusualTiff(const QString &path, int samples, int bits, int sampleFormat, int photometric)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(8));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(4));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(sampleFormat));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
    // The row length is asked for once the tags are set, as it depends on them: 8 pixels of three
    // 12-bit samples take 36 bytes. The content does not matter, since the files are to be refused
    // for their layout.
    std::vector<uchar> line(size_t(TIFFScanlineSize(tiff)), 0x5A);
    bool written = true;
    for (uint32_t y = 0; y < 4 && written; ++y)
        written = TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
    TIFFClose(tiff);
    return written;
}

// A big TIFF of zeros, small on disk: deflate makes nothing of its rows.
bool writeZeroTiff(const QString &path, const QSize &size, int samples, int bits, int sampleFormat)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(sampleFormat));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    // Two samples mean gray and alpha, four RGB and alpha; the sample beyond the colours has to be
    // declared.
    if (samples == 4 || samples == 2) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    // decodedBytesFollowTheDecodedFormat allows for a strip of 64 rows, so its bound has to change
    // with this number.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    // One row is written again and again, so the writer needs little memory itself: 16 KB for a
    // 2048 pixel wide 16-bit RGBA image that decodes to 32 MB.
    std::vector<uchar> line(size_t(TIFFScanlineSize(tiff)), 0);
    bool written = true;
    for (int y = 0; y < size.height() && written; ++y)
        written = TIFFWriteScanline(tiff, line.data(), uint32_t(y), 0) == 1;
    TIFFClose(tiff);
    return written;
}

// A 4 x 1 floating-point TIFF of gray and alpha, `alpha` its alpha samples and its gray 0.
bool writeGrayAlphaFloatTiff(const QString &path, const std::vector<float> &alpha)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    // The width is the number of alpha values given, the height one row.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(alpha.size()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(2));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    // Gray and alpha alternate. With gray left at 0, a reader that took the wrong component would
    // give different numbers: alpha -1, 1 is stored as 0, -1, 0, 1.
    std::vector<float> line(alpha.size() * 2, 0.0f);
    for (size_t i = 0; i < alpha.size(); ++i)
        line[i * 2 + 1] = alpha[i];
    const bool written = TIFFWriteScanline(tiff, line.data(), 0, 0) == 1;
    TIFFClose(tiff);
    return written;
}

// An OpenEXR file whose header gains an attribute `name` of `type` claiming `claimed` bytes,
// of which it holds none: put first, where OpenEXR reads it before anything else.
QByteArray exrWithAttribute(const QByteArray &exr, const QByteArray &name, const QByteArray &type, qint32 claimed)
{
    // The size field is a signed 32-bit little-endian number, whatever the machine's order.
    QByteArray size(4, '\0');
    qToLittleEndian(claimed, size.data());
    // The first 8 bytes are the magic number and the version; attributes follow, each a name and a
    // type ended by a zero byte, a size and the value. No value is added, so the file's own first
    // attribute stands where it should be. For "comments" and "string" the file grows by 20 bytes.
    return exr.left(8) + name + '\0' + type + '\0' + size + exr.mid(8);
}

// A PNG of `image` with `chunks` put right after its header.
QByteArray pngWith(const QImage &image, const QByteArray &chunks)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // An empty result tells the caller that the image could not be written.
    if (!PngWriter::write(&buffer, image, PngWriter::Compression::Fast))
        return QByteArray();
    const QByteArray png = buffer.data();
    // The signature, the length, type and checksum around a chunk's data, and the 13 bytes of IHDR
    // data: 33 in all. IHDR has to stay the first chunk.
    constexpr qsizetype kAfterHeader = 8 + 12 + 13;
    return png.left(kAfterHeader) + chunks + png.mid(kAfterHeader);
}

// A 5 x 4 PNG with a two-colour palette, `chunks` put between the palette and the image data.
QByteArray palettePng(const QByteArray &chunks)
{
    // The bytes not set below stay 0: the standard compression and filter methods, and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(5), header.data());
    qToBigEndian(quint32(4), header.data() + 4);
    header[8] = 8; // bits
    header[9] = 3; // colour type: palette
    QByteArray rows;
    // Four rows of one filter byte and five indices make 24 bytes. The indices are 0 and 1 in
    // turn, so the pixels stay within the two-entry palette.
    for (int y = 0; y < 4; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < 5; ++x)
            rows += char((x + y) % 2);
    }
    // The length 8 is given because these are raw bytes, not text. mid(4) drops the size qCompress
    // puts in front, since IDAT holds the bare zlib stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + TestData::pngChunk("IHDR", header) + TestData::pngChunk("PLTE", QByteArray::fromHex("0a141ec86432"))
        + chunks + TestData::pngChunk("IDAT", qCompress(rows).mid(4)) + TestData::pngChunk("IEND", QByteArray());
}

QByteArray compressedXmp(qsizetype bytes)
{
    const QByteArray text(bytes, ' ');
    const QByteArray packed = qCompress(text, 9).mid(4); // zlib stream after Qt's size prefix
    // The layout of an iTXt chunk: the keyword and its zero, 1 for compressed, 0 for the deflate
    // method, then an empty language tag and an empty translated keyword, each just its closing
    // zero, and the packed text.
    return QByteArray("XML:com.adobe.xmp") + '\0' + char(1) + char(0) + '\0' + '\0' + packed;
}

} // namespace

// Each _data slot fills the table for the test of the same name, which Qt then runs once per row.
// Tests that read in process share one directory; those that start the command line tool make
// their own, since they write the same out.png.
class ReadersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tiffLayoutsReadSampleBySample_data();
    void tiffLayoutsReadSampleBySample();
    void unusualTiffLayoutsAreRefusedByName_data();
    void unusualTiffLayoutsAreRefusedByName();
    void damagedTiffIsRefused();
    void jpegAsTheToolkitDecodesIt_data();
    void jpegAsTheToolkitDecodesIt();
    void decodedBytesFollowTheDecodedFormat_data();
    void decodedBytesFollowTheDecodedFormat();
    void exrAttributeBombIsRefusedBeforeOpenExr_data();
    void exrAttributeBombIsRefusedBeforeOpenExr();
    void openExrErrorsNameTheFile();
    void harmlessPngMetadataFaultsRead_data();
    void harmlessPngMetadataFaultsRead();
    void commandLine_data();
    void commandLine();
    void budgetCountsWhatSourcesDecodeTo_data();
    void budgetCountsWhatSourcesDecodeTo();
    void rangeMapsTheComponentRead_data();
    void rangeMapsTheComponentRead();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void ReadersTest::initTestCase()
{
    // A failure here keeps Qt from running the tests, which would all lack a place for their
    // files.
    QVERIFY(m_dir.isValid());
}

void ReadersTest::tiffLayoutsReadSampleBySample_data()
{
    QTest::addColumn<TiffLayout>("layout");
    for (const bool tiled : {false, true}) {
        for (const bool separate : {false, true}) {
            // Four storage arrangements with ten integer and three floating-point layouts each
            // make 52 rows.
            for (const int bits : {8, 16}) {
                for (const Colour colour : {Colour::Gray, Colour::GrayAlpha, Colour::Rgb, Colour::Rgba, Colour::Palette}) {
                    const TiffLayout layout{colour, bits, separate, tiled, false};
                    QTest::newRow(qPrintable(describe(layout))) << layout;
                }
            }
            // Floating-point gray with alpha is not in this matrix; rangeMapsTheComponentRead uses
            // such a file.
            for (const Colour colour : {Colour::Gray, Colour::Rgb, Colour::Rgba}) {
                const TiffLayout layout{colour, 32, separate, tiled, true};
                QTest::newRow(qPrintable(describe(layout))) << layout;
            }
        }
    }
}

void ReadersTest::tiffLayoutsReadSampleBySample()
{
    QFETCH(TiffLayout, layout);
    const QString file = path(describe(layout).replace(' ', '-') + QStringLiteral(".tif"));
    QVERIFY(writeTiff(file, layout));
    QImage first;
    const Result read = SourceImageReader::read(file, &first);
    QVERIFY2(read, qPrintable(read.reason()));
    QCOMPARE(first.size(), kSize);
    // Floating point maps the colour samples' own range onto 16 bits, alpha by 0 to 1.
    FloatRange range{1e30, -1e30};
    if (layout.floating) {
        for (int y = 0; y < kSize.height(); ++y)
            for (int x = 0; x < kSize.width(); ++x)
                for (int s = 0; s < (layout.colour == Colour::Gray ? 1 : 3); ++s) {
                    // Taken over the colour samples together, not per channel, and without alpha.
                    // It starts inverted, so the first sample sets both ends.
                    range.low = std::min(range.low, double(floatAt(x, y, s)));
                    range.high = std::max(range.high, double(floatAt(x, y, s)));
                }
        // The image has to carry a note of the mapping, since its 16-bit samples no longer show
        // the original values.
        QVERIFY(!first.text(QString::fromLatin1(ExrReader::kMappingKey)).isEmpty());
    }
    // An indexed image is counted with the gray ones because it too has one component to compare,
    // its index.
    const bool gray = first.format() == QImage::Format_Grayscale8 || first.format() == QImage::Format_Grayscale16
        || first.format() == QImage::Format_Indexed8;
    for (int y = 0; y < kSize.height(); ++y) {
        for (int x = 0; x < kSize.width(); ++x) {
            for (int c = 0; c < (gray ? 1 : 4); ++c) {
                const bool alpha = c == 3;
                quint32 expected = expectedAt(layout, x, y, c, range);
                // expectedAt would put alpha through the colours' range. It is clamped to 0 to 1
                // instead: sample 3 at (0, 0) is about 109.9 and has to read as 65535. Without an
                // alpha sample the pixel is opaque.
                if (layout.floating && alpha)
                    expected = layout.colour == Colour::Rgba
                        ? quint32(std::lround(std::clamp(double(floatAt(x, y, 3)), 0.0, 1.0) * 65535.0))
                        : 0xFFFF;
                if (componentAt(first, x, y, c) != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 at %2, %3 component %4: %5, expected %6")
                                         .arg(describe(layout))
                                         .arg(x)
                                         .arg(y)
                                         .arg(c)
                                         .arg(componentAt(first, x, y, c))
                                         .arg(expected)));
            }
        }
    }
    // One entry stands for the table. Its 16-bit values 1799, 1900 and 2001 become 7, 7 and 8 when
    // rounded to 8 bits; cutting off the low byte would make blue 7, so the rounding is checked as
    // well.
    if (first.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = first.colorTable();
        QCOMPARE(table.size(), 256);
        QCOMPARE(table[7], QRgba64::fromRgba64(tableOf(8, 0)[7], tableOf(8, 1)[7], tableOf(8, 2)[7], 0xFFFF).toArgb32());
    }
    // Later reads of the same file have to give the same pixels as the first, into a fresh image
    // each time.
    for (int again = 0; again < 2; ++again) {
        QImage next;
        QVERIFY(SourceImageReader::read(file, &next));
        QVERIFY(next == first);
    }
}

void ReadersTest::unusualTiffLayoutsAreRefusedByName_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sampleFormat");
    QTest::addColumn<int>("photometric");
    QTest::addColumn<QString>("reason");
    // The reason is compared as a whole, so these texts also fix the wording, down to "1 sample"
    // against "3 samples".
    QTest::newRow("12-bit RGB") << 3 << 12 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_RGB)
                                << "TIFF with 3 samples of 12 bits is not one Vantrel reads";
    QTest::newRow("32-bit gray") << 1 << 32 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_MINISBLACK)
                                 << "TIFF with 1 sample of 32 bits is not one Vantrel reads";
    QTest::newRow("signed 16-bit gray") << 1 << 16 << int(SAMPLEFORMAT_INT) << int(PHOTOMETRIC_MINISBLACK)
                                        << "TIFF with 1 sample of 16-bit signed integers is not one Vantrel reads";
    QTest::newRow("64-bit float gray") << 1 << 64 << int(SAMPLEFORMAT_IEEEFP) << int(PHOTOMETRIC_MINISBLACK)
                                       << "TIFF with 1 sample of 64-bit floating point is not one Vantrel reads";
    // Depth and sample count are ones the reader takes for RGB, so the message has to name the
    // photometric interpretation; 8 is the number TIFF gives CIELab.
    QTest::newRow("16-bit CIELab") << 3 << 16 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_CIELAB)
                                   << "TIFF with 3 samples of 16 bits in photometric interpretation 8 is not one Vantrel reads";
    // libtiff writes RGB with two samples without complaint, so the reader has to notice that a
    // colour is missing.
    QTest::newRow("RGB missing samples") << 2 << 8 << int(SAMPLEFORMAT_UINT) << int(PHOTOMETRIC_RGB)
                                         << "TIFF with 2 samples of 8 bits is not one Vantrel reads";
}

void ReadersTest::unusualTiffLayoutsAreRefusedByName()
{
    QFETCH(int, samples);
    QFETCH(int, bits);
    QFETCH(int, sampleFormat);
    QFETCH(int, photometric);
    QFETCH(QString, reason);
    // All four numbers are in the name, so no two rows share a file.
    const QString file = path(QStringLiteral("unusual-%1-%2-%3-%4.tif").arg(samples).arg(bits).arg(sampleFormat).arg(photometric));
    QVERIFY(writeUnusualTiff(file, samples, bits, sampleFormat, photometric));
    QImage image;
    const Result read = SourceImageReader::read(file, &image);
    QVERIFY(!read);
    QCOMPARE(read.reason(), reason);
    // A refused file must not leave a partly filled image behind.
    QVERIFY(image.isNull());
}

void ReadersTest::damagedTiffIsRefused()
{
    // Deflate data overwritten: libtiff cannot decode the strips, and says so.
    const QString whole = path(QStringLiteral("deflate.tif"));
    QVERIFY(writeZeroTiff(whole, QSize(64, 48), 1, 8, SAMPLEFORMAT_UINT));
    QByteArray bytes = TestData::readFile(whole);
    // Bytes 4 to 7 of a TIFF header give the offset of its first directory. Read as little-endian,
    // which is how libtiff writes on a little-endian machine.
    const qsizetype directory = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + 4));
    // The pixels were written first and the directory on closing, so the strip lies between the
    // 8-byte header and this offset.
    QVERIFY(directory > 16);
    // Starts at 10, past the file header and the two-byte zlib header of the strip. The directory
    // stays whole, so the file still opens and the fault comes up in decoding.
    for (qsizetype at = 10; at < directory; ++at)
        bytes[at] = char(0xFF);
    const QString damaged = path(QStringLiteral("damaged.tif"));
    QVERIFY(TestData::writeFile(damaged, bytes));
    QImage image;
    const Result read = SourceImageReader::read(damaged, &image);
    QVERIFY(!read);
    // The name of libtiff's decoding function: it shows that the library's own message reaches the
    // reason.
    QVERIFY2(read.reason().contains(QLatin1String("ZIPDecode")), qPrintable(read.reason()));
    QVERIFY(image.isNull());
}

void ReadersTest::jpegAsTheToolkitDecodesIt_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("progressive");
    QTest::newRow("gray") << QImage::Format_Grayscale8 << 90 << false;
    QTest::newRow("colour, chroma halved") << QImage::Format_RGB32 << 75 << false;
    QTest::newRow("colour, full chroma") << QImage::Format_RGB32 << 100 << false;
    QTest::newRow("colour, progressive") << QImage::Format_RGB32 << 80 << true;
}

// Our JPEG reader gives the toolkit's pixels exactly, so a pack's bytes do not depend on
// which one read its sources; it is checked where the toolkit has a JPEG plug-in.
void ReadersTest::jpegAsTheToolkitDecodesIt()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, quality);
    QFETCH(bool, progressive);
    // Without the plug-in there is neither a writer for the file nor a decoder to compare with, so
    // the test is skipped rather than failed.
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        QSKIP("the toolkit has no JPEG plug-in here to compare with");
    QBuffer file;
    QVERIFY(file.open(QIODevice::ReadWrite));
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    // The sides are not multiples of 8 or 16, so the blocks at the right and bottom edges are
    // partial, and noise gives the colour conversion and chroma scaling something to differ in.
    QVERIFY(writer.write(TestData::noise(QSize(67, 45), format, 9)));
    const QImage toolkit = QImage::fromData(file.data(), "JPEG");
    // Writing left the position at the end, where the reader would find nothing.
    QVERIFY(file.seek(0));
    QImage ours;
    QVERIFY(JpegReader::read(&file, &ours));
    // Compared ahead of the pixels, so that a difference in format is reported as one.
    QCOMPARE(ours.format(), toolkit.format());
    QCOMPARE(ours, toolkit);
}

void ReadersTest::decodedBytesFollowTheDecodedFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytesPerPixel");
    QTest::newRow("8-bit gray TIFF") << "gray8.tif" << 1;
    QTest::newRow("16-bit RGBA TIFF") << "rgba16.tif" << 8;
    // Floating-point sources count twice: the float samples, 12 bytes for RGB, and the 16-bit RGBA
    // image they are mapped to, 8 more, as both exist at once.
    QTest::newRow("float RGB TIFF") << "rgbf.tif" << 3 * 4 + 8;
    QTest::newRow("float RGBA OpenEXR") << "rgbaf.exr" << 4 * 4 + 8;
    // A half sample takes two bytes in the file but is expected to count as a four-byte float once
    // decoded.
    QTest::newRow("half Y OpenEXR") << "yh.exr" << 4 + 8;
}

void ReadersTest::decodedBytesFollowTheDecodedFormat()
{
    QFETCH(QString, name);
    QFETCH(int, bytesPerPixel);
    const QSize size(64, 48);
    const QString file = path(name);
    if (name == QLatin1String("gray8.tif"))
        QVERIFY(writeZeroTiff(file, size, 1, 8, SAMPLEFORMAT_UINT));
    else if (name == QLatin1String("rgba16.tif"))
        QVERIFY(writeZeroTiff(file, size, 4, 16, SAMPLEFORMAT_UINT));
    else if (name == QLatin1String("rgbf.tif"))
        QVERIFY(writeZeroTiff(file, size, 3, 32, SAMPLEFORMAT_IEEEFP));
    else if (name == QLatin1String("rgbaf.exr"))
        QVERIFY(Samples16::writeExr(file, size, {"R", "G", "B", "A"}, std::vector<float>(size_t(64 * 48 * 4), 0.5f), false));
    else
        QVERIFY(Samples16::writeExr(file, size, {"Y"}, std::vector<float>(size_t(64 * 48), 0.5f), true));
    const SourceDescription header = SourceImageReader::describe(file);
    QCOMPARE(header.size, size);
    // For the 16-bit RGBA file the 3072 pixels need at least 24576 bytes, and the check allows up
    // to 32768 more, which is a strip of 64 rows.
    const qint64 pixels = qint64(size.width()) * size.height();
    // TIFF adds the strip it decodes through: at most one row more than the image.
    QVERIFY2(header.decodedBytes >= pixels * bytesPerPixel
                 && header.decodedBytes <= pixels * bytesPerPixel + 64 * size.width() * bytesPerPixel,
             qPrintable(QString::number(header.decodedBytes)));
}

void ReadersTest::exrAttributeBombIsRefusedBeforeOpenExr_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<qint32>("claimed");
    QTest::addColumn<QString>("reason");
    // 0x7FFFFFF0 is 2147483632, just under the largest size the field can hold.
    QTest::newRow("2 GB comments") << QByteArray("comments") << QByteArray("string") << qint32(0x7FFFFFF0)
                                   << "the OpenEXR attribute 'comments' claims 2147483632 bytes where the file has";
    // The size is signed, so a negative one has to be caught as well and not turned into a huge
    // unsigned number.
    QTest::newRow("negative size") << QByteArray("owner") << QByteArray("string") << qint32(-5)
                                   << "the OpenEXR attribute 'owner' claims -5 bytes";
    // A modest claim, but more than this small file holds: the file's own length is the limit, not
    // a fixed number.
    QTest::newRow("1 MB past the end") << QByteArray("note") << QByteArray("stringvector") << qint32(1 << 20)
                                       << "the OpenEXR attribute 'note' claims 1048576 bytes";
}

void ReadersTest::exrAttributeBombIsRefusedBeforeOpenExr()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, type);
    QFETCH(qint32, claimed);
    QFETCH(QString, reason);
    const QString good = path(QStringLiteral("good.exr"));
    // A sound file to start from, so the inserted attribute is the one thing wrong with the bomb.
    QVERIFY(Samples16::writeExr(good, QSize(4, 4), {"Y"}, std::vector<float>(16, 0.25f), true));
    const QString bomb = path(QStringLiteral("bomb-%1.exr").arg(QString::fromLatin1(name)));
    QVERIFY(TestData::writeFile(bomb, exrWithAttribute(TestData::readFile(good), name, type, claimed)));
    QImage image;
    const Result read = SourceImageReader::read(bomb, &image);
    QVERIFY(!read);
    // Only the start is compared; the rest of the message may depend on the length of the file.
    QVERIFY2(read.reason().startsWith(reason), qPrintable(read.reason()));
    // Asking for the size alone has to refuse the file too, as that also needs the header.
    QVERIFY(!SourceImageReader::size(bomb).isValid());
}

void ReadersTest::openExrErrorsNameTheFile()
{
    const QString good = path(QStringLiteral("whole.exr"));
    QVERIFY(Samples16::writeExr(good, QSize(64, 64), {"R", "G", "B"}, std::vector<float>(size_t(64 * 64 * 3), 0.5f), false));
    const QByteArray bytes = TestData::readFile(good);
    // The pixels' compressed data overwritten: OpenEXR finds it, and names the file.
    const QString cut = path(QStringLiteral("scrambled.exr"));
    // The length stays the same, so the header and the offsets to the pixel data still hold and
    // the fault is met in decoding. The 200 bytes are taken from the end, where the pixel data is.
    QVERIFY(TestData::writeFile(cut, bytes.left(bytes.size() - 200) + QByteArray(200, char(0x5A))));
    QImage image;
    const Result read = SourceImageReader::read(cut, &image);
    QVERIFY(!read);
    QVERIFY2(read.reason().contains(QStringLiteral("\"%1\"").arg(cut)), qPrintable(read.reason()));
}

void ReadersTest::harmlessPngMetadataFaultsRead_data()
{
    QTest::addColumn<QByteArray>("png");
    const QImage gray = TestData::noise(QSize(5, 4), QImage::Format_Grayscale8, 3);
    // The last argument leaves the chunk with a wrong checksum. These two chunks are ancillary, as
    // their lower-case first letter says, so the picture can be read without them.
    QTest::newRow("text chunk checksum") << pngWith(gray, TestData::pngChunk("tEXt", "Comment\0hello", false));
    QTest::newRow("private chunk checksum") << pngWith(gray, TestData::pngChunk("prVt", "whatever", false));
    QTest::newRow("invalid time") << pngWith(gray, TestData::pngChunk("tIME", QByteArray::fromHex("07e90d200000ff")));
    // Index 9 where the palette has two entries.
    QTest::newRow("background past the palette") << palettePng(TestData::pngChunk("bKGD", QByteArray(1, char(9))));
    // Six alpha values for two palette entries; the surplus must not cost the image.
    QTest::newRow("transparency longer than the palette") << palettePng(TestData::pngChunk("tRNS", QByteArray(6, char(128))));
    // A pHYs chunk holds nine bytes of data; this one has five.
    QTest::newRow("short physical size") << pngWith(gray, TestData::pngChunk("pHYs", QByteArray(5, char(1))));
    // Nine megabytes of spaces pack into a small chunk, so it is the unpacked text that is large,
    // not the file.
    QTest::newRow("compressed XMP over 8 MB") << pngWith(gray, TestData::pngChunk("iTXt", compressedXmp(9 * 1024 * 1024)));
}

void ReadersTest::harmlessPngMetadataFaultsRead()
{
    QFETCH(QByteArray, png);
    QVERIFY(!png.isEmpty());
    // Named after the row, so each case has a file of its own.
    const QString file = path(QStringLiteral("%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    QVERIFY(TestData::writeFile(file, png));
    QImage image;
    const Result read = SourceImageReader::read(file, &image);
    QVERIFY2(read, qPrintable(read.reason()));
    QCOMPARE(image.size(), QSize(5, 4));
}

void ReadersTest::commandLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("addressSpaceMB");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QImage gray = TestData::noise(QSize(5, 4), QImage::Format_Grayscale8, 3);
    // The same bytes go in twice: with --verbose libpng's warning has to appear, without it the
    // error output has to be empty. The exit code is 0 both times.
    QTest::newRow("PNG with a text checksum wrong, verbose")
        << pngWith(gray, TestData::pngChunk("tEXt", "Comment\0hello", false)) << "text.png" << QStringList{"--verbose"} << 0 << 0
        << "libpng warning: tEXt: CRC error";
    QTest::newRow("PNG with a text checksum wrong, quiet")
        << pngWith(gray, TestData::pngChunk("tEXt", "Comment\0hello", false)) << "text.png" << QStringList() << 0 << 0 << "";
    // Text chunks by the hundred thousand, before and after the image data: read in one
    // walk each, not one look at the file a chunk.
    const QByteArray manyTexts = TestData::pngChunk("tEXt", QByteArray("k\0v", 3)).repeated(200000);
    const QByteArray plain = pngWith(gray, QByteArray());
    QTest::newRow("PNG with 200000 text chunks before its image data")
        << pngWith(gray, manyTexts) << "texts.png" << QStringList() << 0 << 0 << "";
    // The closing IEND chunk is 12 bytes, so the texts go in right before it.
    QTest::newRow("PNG with 200000 text chunks after its image data")
        << plain.chopped(12) + manyTexts + plain.right(12) << "texts.png" << QStringList() << 0 << 0 << "";
    QByteArray paletteDamaged = palettePng(QByteArray());
    const qsizetype plte = paletteDamaged.indexOf("PLTE");
    // The chunk type takes four bytes, so this changes the third byte of the palette's data while
    // the checksum stays as it was. PLTE is a critical chunk, so here a wrong checksum has to
    // refuse the file.
    paletteDamaged[plte + 6] = char(paletteDamaged[plte + 6] ^ 0x55);
    QTest::newRow("PNG with its palette damaged") << paletteDamaged << "palette.png" << QStringList() << 0 << 1
                                                  << "PLTE: CRC error";

    QByteArray exr;
    {
        // The directory may go at the end of this block, since the row carries the file's bytes
        // and not its path.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("y.exr"));
        if (Samples16::writeExr(file, QSize(4, 4), {"Y"}, std::vector<float>(16, 0.25f), true))
            exr = TestData::readFile(file);
    }
    // Three bombs at once, in a third of a gigabyte: nothing of what they claim is allocated.
    QTest::newRow("OpenEXR attribute bomb") << exrWithAttribute(exr, "comments", "string", 0x7FFFFFF0) << "bomb.exr"
                                            << QStringList{"-g", "bomb.exr", "-b", "bomb.exr"} << 350 << 1
                                            << "the OpenEXR attribute 'comments' claims 2147483632 bytes";
}

void ReadersTest::commandLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QStringList, extra);
    QFETCH(int, addressSpaceMB);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestData::writeFile(dir.filePath(name), bytes));
    // The tool runs inside the directory, so the names are relative. `extra` comes last and can
    // add options or further slots.
    const QStringList arguments = QStringList{"pack", "-r", name, "-o", "out.png"} + extra;
    // 0 in the table means no limit on the address space.
    const CliRun run = CliProcess::run(arguments, dir.path(), addressSpaceMB > 0 ? CliProcess::memoryLimit(addressSpaceMB) : QStringList(),
                                       60000);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    // An empty message asks for silence. It needs a branch of its own, because every string
    // contains the empty one.
    if (message.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The output has to exist exactly when the run succeeded: a failed pack must not leave a file.
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("out.png"))), exitCode == 0);
}

void ReadersTest::budgetCountsWhatSourcesDecodeTo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("maxMemory");
    QTest::addColumn<int>("addressSpaceMB");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // With a budget over the address space the decoder runs out of memory: it says so, and
    // names the file without calling it unreadable.
    QTest::newRow("float RGBA OpenEXR past the address space") << "rgbaf.exr" << 1 << "5000" << 150 << 1
                                                               << "vantrel-cli: 'rgbaf.exr': not enough memory";
    // A 2048 x 2048 pack takes 36 MB beside its sources. At four bytes a pixel a source
    // would count 16 MB; a 16-bit RGBA one decodes to 32, a float RGBA one to 96. The TIFF,
    // in strips, goes band by band: about 17 MB of texture bands and 15 MB of its rows
    // (8 bytes a pixel; 4 would make 7).
    QTest::newRow("16-bit RGBA TIFF over the budget") << "rgba16.tif" << 1 << "30" << 0 << 1
                                                      << "more than the memory budget of 30 MB";
    // The same file as in the row above, which needs about 32 MB, so the budget alone decides
    // between the two.
    QTest::newRow("16-bit RGBA TIFF within it") << "rgba16.tif" << 1 << "80" << 0 << 0 << "";
    // 20 bytes a pixel make 80 MB, and the pack's 36 take that over 100. Counted at four bytes a
    // pixel it would be 52 and pass.
    QTest::newRow("float RGB TIFF over the budget") << "rgbf.tif" << 1 << "100" << 0 << 1
                                                    << "more than the memory budget of 100 MB";
    // 96 MB and the pack's 36 make 132.
    QTest::newRow("float RGBA OpenEXR over the budget") << "rgbaf.exr" << 1 << "100" << 0 << 1
                                                        << "more than the memory budget of 100 MB";
    // Four of them would peak at 420 MB: refused before any is decoded, within an address
    // space that decoding them would not fit.
    QTest::newRow("four float OpenEXR sources") << "rgbaf.exr" << 4 << "200" << 400 << 1
                                                << "more than the memory budget of 200 MB";
}

void ReadersTest::budgetCountsWhatSourcesDecodeTo()
{
    QFETCH(QString, kind);
    QFETCH(int, copies);
    QFETCH(QString, maxMemory);
    QFETCH(int, addressSpaceMB);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // An empty limit means that none can be set here. The row that waits for memory to run out
    // would then never see it happen, so it is skipped; the other rows still run.
    if (exitCode == 1 && message.contains(QLatin1String("not enough memory")) && CliProcess::memoryLimit(addressSpaceMB).isEmpty())
        QSKIP("the sanitizers reserve the address space a limit would take");
    const QSize size(2048, 2048);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(kind);
    if (kind == QLatin1String("rgba16.tif"))
        QVERIFY(writeZeroTiff(file, size, 4, 16, SAMPLEFORMAT_UINT));
    else if (kind == QLatin1String("rgbf.tif"))
        QVERIFY(writeZeroTiff(file, size, 3, 32, SAMPLEFORMAT_IEEEFP));
    else
        QVERIFY(Samples16::writeExr(file, size, {"R", "G", "B", "A"}, std::vector<float>(size_t(size.width()) * size.height() * 4, 0.5f), true));
    QStringList arguments{"pack"};
    const QStringList slotOptions{"-r", "-g", "-b", "-a"};
    // The first source keeps its plain name, which one of the messages quotes. The further ones
    // are real copies, such as 1-rgbaf.exr, so they are separate files and not one source used
    // four times. There are four slot options, so `copies` must not go above 4.
    for (int copy = 0; copy < copies; ++copy) {
        const QString name = QStringLiteral("%1-%2").arg(copy).arg(kind);
        if (copy > 0)
            QVERIFY(QFile::copy(file, dir.filePath(name)));
        arguments << slotOptions[copy] << (copy > 0 ? name : kind);
    }
    arguments << "-o" << "out.png" << "--max-memory" << maxMemory;
    // With four sources the last one goes to the -a slot, so the pack is asked for with alpha.
    if (copies == 4)
        arguments << "--alpha";
    const CliRun run = CliProcess::run(arguments, dir.path(), addressSpaceMB > 0 ? CliProcess::memoryLimit(addressSpaceMB) : QStringList(),
                                       120000);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    // Rows that succeed have an empty message, for which this holds whatever was printed.
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Running out of memory has to be told in the tool's own words, not by the name of the C++
    // exception.
    QVERIFY(!run.err.contains(QLatin1String("bad_alloc")));
}

void ReadersTest::rangeMapsTheComponentRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("expected");
    // Alpha -1, 1, 3 and 6 read through 0..5: clamped, a fifth, three fifths, clamped.
    const QList<int> deep{0, 13107, 39321, 65535};
    // The same fractions of 255, which also divides by 5.
    const QList<int> shallow{0, 51, 153, 255};
    // Named .bin: known by content, not by name.
    for (const char *file : {"alpha.exr", "alpha.tif", "alpha-exr.bin"}) {
        QTest::addRow("%s at 16 bits", file) << file << 16 << deep;
        QTest::addRow("%s at 8 bits", file) << file << 8 << shallow;
    }
}

// A range maps whichever component the slot reads, alpha included, and the note says so.
void ReadersTest::rangeMapsTheComponentRead()
{
    QFETCH(QString, file);
    QFETCH(int, depth);
    QFETCH(QList<int>, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<float> alpha{-1.0f, 1.0f, 3.0f, 6.0f};
    // Names without .tif get OpenEXR content, and that includes the .bin one.
    if (file.endsWith(QLatin1String(".tif"))) {
        QVERIFY(writeGrayAlphaFloatTiff(dir.filePath(file), alpha));
    } else {
        // Y and A alternate in the order of the channel list below, with Y at 0 so that reading it
        // by mistake would give four zeros.
        std::vector<float> values(alpha.size() * 2, 0.0f);
        for (size_t i = 0; i < alpha.size(); ++i)
            values[i * 2 + 1] = alpha[i];
        QVERIFY(Samples16::writeExr(dir.filePath(file), QSize(4, 1), {"Y", "A"}, values, false));
    }
    // The suffix picks the alpha component and gives the range 0 to 5 to read it through.
    const CliRun run = CliProcess::run({"pack", "--verbose", "--depth", QString::number(depth), "-r", file + ":a@0..5",
                                        "-o", "out.png"},
                                       dir.path(), {}, 60000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The two values outside are -1 and 6. The text is the same at both depths: the mapping goes
    // onto 16 bits even where the output has 8.
    QVERIFY2(run.out.contains(file + ": 0 to 5 mapped onto 0 to 65535 (the range given); 2 values outside clamped\n"),
             qPrintable(run.out));
    const Samples16 samples = Samples16::read(dir.filePath(QStringLiteral("out.png")));
    QCOMPARE(samples.bitDepth, depth);
    // The table holds ints; they are narrowed to the element type of the channel so that QCOMPARE
    // compares like with like.
    std::vector<quint16> values;
    for (int value : expected)
        values.push_back(quint16(value));
    QCOMPARE(samples.channel(0), values);
}

// Images need no window system, so this runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(ReadersTest)
#include "tst_readers.moc"
