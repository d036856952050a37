/*
 * Generates small PNG, TGA, TIFF and EXR files from one arithmetic pixel pattern, then reads each
 * file twice: whole through SourceImageReader, and in bands of rows through RowReader. The whole
 * read is the reference, so no expected pixels are stored; a test passes when the bands, put end
 * to end, have the same bytes, format and colour table. The description made from a file must come
 * first, because both reads and the question of whether rows are possible take it as input.
 * Further cases cover sources that cannot be read in rows and damaged files, which must fail with
 * the whole read's reason. The files live in one temporary directory shared by the test functions,
 * so their names must differ.
 */
#include "imageio/ExrReader.h"
#include "imageio/RowReader.h"
#include "imageio/SourceImageReader.h"
#include "Samples16.h"
#include "TestData.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// A sample value that changes from pixel to pixel, row to row and sample to sample.
quint32 valueAt(int x, int y, int sample)
{
    // Unsigned arithmetic wraps by definition, so large coordinates are no problem. The shift
    // folds high bits into the low ones, which matters because many callers keep only the low 8
    // bits or fewer. For x = 1, y = 0, sample 0: 2039 ^ (2039 >> 9) = 2039 ^ 3 = 2036.
    const quint32 mixed = quint32(x) * 2039u + quint32(y) * 4099u + quint32(sample) * 12345u + quint32(x * y) * 7u;
    return mixed ^ (mixed >> 9);
}

// --- PNG, written with libpng in any colour type, depth and interlace ---

struct PngLayout {
    int colourType = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    bool interlaced = false;
    // For a palette this means one alpha for each table entry; for gray or RGB it means a single
    // colour that counts as transparent.
    bool transparency = false; // a tRNS chunk
};

// Palette images fall to the default, since a pixel stores one index however many components the
// table's colours have.
int pngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGBA:
        return 4;
    default:
        return 1;
    }
}

void appendTo(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Memory has nothing to flush, but a function must still be given: with a null one libpng may fall
// back to its own, which treats the I/O pointer as a FILE.
void flushNothing(png_structp) {}

QByteArray pngFile(const QSize &size, const PngLayout &layout)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error inside any later call jumps back to this point with a nonzero value, so the
    // structs are freed here and the caller gets an empty array instead of half a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &bytes, appendTo, flushNothing);
    // The palette case writes indices beyond the table on purpose; zero turns off libpng's check
    // for them.
    png_set_check_for_invalid_index(png, 0);
    // Small IDAT chunks, so that damage late in the file is met late in the rows.
    png_set_compression_buffer_size(png, 512);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), layout.depth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The minimum keeps 16-bit layouts from asking for 65536 entries. The table is then capped at
    // 200, so depth 8 leaves indices 200 to 255 without a colour, while depths 4 and 1 get full
    // tables of 16 and 2.
    const int entries = 1 << std::min(layout.depth, 8);
    std::vector<png_color> palette(size_t(std::min(entries, 200)));
    std::vector<png_byte> alphas(palette.size());
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (size_t i = 0; i < palette.size(); ++i) {
            palette[i] = {png_byte(i * 3), png_byte(255 - i), png_byte(i * 7)};
            alphas[i] = png_byte(i * 11);
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (layout.transparency)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    } else if (layout.transparency) {
        png_color_16 colour = {};
        // The key is the first sample of pixel (0, 0), so a gray file has at least one pixel that
        // matches it. In RGB all three components take that same value.
        colour.gray = colour.red = colour.green = colour.blue = png_uint_16(valueAt(0, 0, 0) & ((1 << layout.depth) - 1));
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    const int channels = pngChannels(layout.colourType);
    // Rounds up to whole bytes, as PNG rows start on a byte boundary: 37 pixels of 4 bits are 148
    // bits, and (148 + 7) / 8 gives 19 bytes.
    const int rowBytes = (size.width() * channels * layout.depth + 7) / 8;
    std::vector<png_byte> row(static_cast<size_t>(rowBytes));
    // Gives 7 for Adam7 and 1 otherwise. libpng picks each pass's pixels itself but has to be
    // handed every full row again in every pass, which is why the rows are rebuilt inside the pass
    // loop.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            // Samples below are combined into the row with OR, so bits left from the previous row
            // would corrupt this one.
            std::fill(row.begin(), row.end(), png_byte(0));
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < channels; ++c) {
                    const int index = x * channels + c;
                    quint32 value = valueAt(x, y, c);
                    if (layout.depth == 16) {
                        // PNG stores 16-bit samples with the high byte first, whatever the
                        // machine's own order.
                        row[size_t(index) * 2] = png_byte(value >> 8);
                        row[size_t(index) * 2 + 1] = png_byte(value);
                        continue;
                    }
                    // At depth 8 the modulus is 203, which lets 200 to 202 through. At depth 4 it
                    // is 19 and the mask below folds 16 to 18 back to 0 to 2, so there the indices
                    // stay inside the table.
                    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
                        value %= quint32(palette.size() + 3); // a few indices past the table
                    value &= (1u << layout.depth) - 1;
                    const int bit = index * layout.depth;
                    // Packs samples from the high bits down. At depth 4, sample 0 is shifted by 4
                    // into the upper half of the byte and sample 1 (bit = 4) by 0 into the lower
                    // half; at depth 8 the shift is 0.
                    row[size_t(bit / 8)] |= png_byte(value << (8 - layout.depth - bit % 8));
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// --- TGA, raw or run-length, either origin ---

struct TgaLayout {
    int type = 2; // 1 colour-mapped, 2 true-colour, 3 gray; +8 run-length
    int bits = 24;
    bool topDown = true;
};

QByteArray tgaFile(const QSize &size, const TgaLayout &layout)
{
    // Zero is a meaningful default for the fields not set below: no image ID, a colour map that
    // starts at entry 0 and an origin at the left.
    QByteArray file(18, '\0');
    const bool mapped = (layout.type & 7) == 1;
    const int pixelBytes = mapped ? 1 : layout.bits / 8;
    file[1] = mapped ? 1 : 0;
    file[2] = char(layout.type);
    if (mapped) {
        file[5] = char(64); // 64 entries of 24 bits
        file[7] = 24;
    }
    // Width and height are 16-bit little-endian. A width of 20000 is 0x4E20 and is stored as 0x20,
    // 0x4E.
    file[12] = char(size.width() & 0xFF);
    file[13] = char(size.width() >> 8);
    file[14] = char(size.height() & 0xFF);
    file[15] = char(size.height() >> 8);
    file[16] = char(mapped ? 8 : layout.bits);
    // Bit 0x20 says that the first row stored is the top one, and the low four bits count the
    // alpha bits. The rows below are generated in file order either way, so the flag alone decides
    // which way up the picture is.
    file[17] = char((layout.topDown ? 0x20 : 0) | (layout.bits == 32 ? 8 : 0));
    if (mapped) {
        for (int i = 0; i < 64 * 3; ++i)
            file.append(char(valueAt(i, 0, 9)));
    }
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Runs of equal pixels, some crossing rows, for the run-length coder to find.
            const int run = (y * size.width() + x) / 5;
            // A mapped pixel depends on the run alone, so its runs go on over row ends: at width
            // 37, pixels 35 to 39 are the last two of row 0 and the first three of row 1. Other
            // types also take the row's parity. The modulus keeps indices within the 64 map
            // entries.
            for (int b = 0; b < pixelBytes; ++b)
                pixels.append(char(mapped ? valueAt(run, 1, 0) % 64 : valueAt(run, y % 2, b)));
        }
    }
    if (!(layout.type & 8))
        return file + pixels;
    const int count = int(pixels.size()) / pixelBytes;
    for (int at = 0; at < count;) {
        int same = 1;
        // A packet holds its length minus one in 7 bits, hence the limit of 128. Counting goes
        // over the whole image without regard to rows, so a reader that works in rows must be able
        // to stop and resume inside a packet.
        while (at + same < count && same < 128
               && pixels.mid(qsizetype(at + same) * pixelBytes, pixelBytes) == pixels.mid(qsizetype(at) * pixelBytes, pixelBytes))
            ++same;
        if (same > 1) {
            // The high bit marks a repeated pixel: a run of 5 gives 0x84, followed by the pixel
            // once.
            file.append(char(0x80 | (same - 1)));
            file.append(pixels.mid(qsizetype(at) * pixelBytes, pixelBytes));
            at += same;
        } else {
            // A pixel without an equal neighbour becomes a raw packet of length one, whose header
            // is 0.
            file.append(char(0));
            file.append(pixels.mid(qsizetype(at) * pixelBytes, pixelBytes));
            ++at;
        }
    }
    return file;
}

// --- TIFF, in strips or tiles, samples together or in planes ---

struct TiffLayout {
    int samples = 1;
    int bits = 8;
    bool floating = false;
    bool tiled = false;
    bool separate = false;
    bool palette = false;
};

bool writeTiff(const QString &path, const QSize &size, const TiffLayout &layout)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(layout.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(layout.palette ? PHOTOMETRIC_PALETTE
                                                     : layout.samples >= 3 ? PHOTOMETRIC_RGB
                                                                           : PHOTOMETRIC_MINISBLACK));
    // A TIFF colour map has an entry for each possible index: 256 at 8 bits and 65536 at 16. It
    // stays empty without a palette, and the same table serves as red, green and blue.
    std::vector<uint16_t> table(layout.palette ? size_t(1) << layout.bits : 0);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t(valueAt(int(i), 5, 1));
    if (layout.palette)
        TIFFSetField(tiff, TIFFTAG_COLORMAP, table.data(), table.data(), table.data());
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    // Even sample counts here mean gray or RGB plus alpha, so the last sample has to be declared
    // as such.
    if (layout.samples == 2 || layout.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    // Tile sides must be multiples of 16. Strips of 3 rows do not line up with the bands of 7 used
    // in the test, so bands begin and end inside strips; at height 29 the last strip has 2 rows.
    const int blockWidth = layout.tiled ? 16 : size.width();
    const int blockHeight = layout.tiled ? 16 : 3;
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(blockWidth));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(blockHeight));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(blockHeight));
    }
    const int bytes = layout.bits / 8;
    // With separate planes each block holds one sample per pixel and the whole grid is written
    // once per sample; otherwise one grid holds the samples interleaved. For three 16-bit planes
    // at width 37, a strip buffer is 37 * 3 * 1 * 2 = 222 bytes.
    const int planes = layout.separate ? layout.samples : 1;
    const int perPixel = layout.separate ? 1 : layout.samples;
    std::vector<uchar> block(size_t(blockWidth * blockHeight * perPixel * bytes));
    bool written = true;
    for (int plane = 0; plane < planes; ++plane) {
        for (int top = 0; top < size.height(); top += blockHeight) {
            for (int left = 0; left < size.width(); left += blockWidth) {
                // Tiles at the right and bottom edges are filled only in part; without this, their
                // padding would hold the previous tile's pixels.
                std::fill(block.begin(), block.end(), uchar(0));
                const int rows = layout.tiled ? blockHeight : std::min(blockHeight, size.height() - top);
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < blockWidth && left + c < size.width() && top + r < size.height(); ++c) {
                        for (int p = 0; p < perPixel; ++p) {
                            const quint32 value = valueAt(left + c, top + r, layout.separate ? plane : p);
                            // Byte offset of a sample in the block. In a 16-wide tile of four
                            // 16-bit samples, row 1, column 2, sample 3 is at ((16 + 2) * 4 + 3) *
                            // 2 = 150.
                            uchar *at = block.data() + size_t(((r * blockWidth + c) * perPixel + p) * bytes);
                            if (layout.floating) {
                                // Values run from -1.0 to 3.999 in steps of a thousandth, so there
                                // are samples below and above the range the float cases are read
                                // with.
                                const float sample = float(value % 5000) / 1000.0f - 1.0f;
                                std::memcpy(at, &sample, sizeof sample);
                            } else if (bytes == 2) {
                                const quint16 sample = quint16(value);
                                std::memcpy(at, &sample, sizeof sample);
                            } else {
                                *at = uchar(value);
                            }
                        }
                    }
                }
                // A tile is written at full size even where it hangs over the image's edge, while
                // the last strip has just the rows that are left.
                const tmsize_t length = tmsize_t(layout.tiled ? block.size() : size_t(rows * blockWidth * perPixel * bytes));
                // The result is kept across blocks, and once one write has failed the short
                // circuit skips the remaining ones.
                written = written
                    && (layout.tiled ? TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, uint32_t(left), uint32_t(top), 0, uint16_t(plane)), block.data(), length)
                                     : TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane)), block.data(), length))
                        >= 0;
            }
        }
    }
    // Closing also writes the directory with the tags, so the file cannot be read before this; it
    // is done after a failed write too, to release the handle.
    TIFFClose(tiff);
    return written;
}

bool writeExr(const QString &path, const QSize &size, int channels, bool half)
{
    static const std::vector<std::vector<std::string>> names = {{"Y"}, {"Y", "A"}, {"R", "G", "B"}, {"R", "G", "B", "A"}};
    std::vector<float> values;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Samples are interleaved in the order of the channel names and run from -0.5 to
            // 2.499, wider at both ends than the -0.25 to 2.0 used for reading.
            for (int c = 0; c < channels; ++c)
                values.push_back(float(valueAt(x, y, c) % 3000) / 1000.0f - 0.5f);
        }
    }
    return Samples16::writeExr(path, size, names[size_t(channels - 1)], values, half);
}

// A row's pixels: its bytes up to the last pixel's, without the bits past it (libpng leaves
// those as it found them).
QByteArray rowBytes(const QImage &image, int y)
{
    const int bits = image.width() * image.depth();
    QByteArray bytes(reinterpret_cast<const char *>(image.constScanLine(y)), (bits + 7) / 8);
    // Keeps the high bits, where the row's last pixels are. For 37 one-bit pixels there are 5
    // bytes and 37 % 8 = 5, so the mask is 0xFF << 3, which is 0xF8 in a byte.
    if (bits % 8)
        bytes.back() = char(uchar(bytes.back()) & uchar(0xFF << (8 - bits % 8)));
    return bytes;
}

} // namespace

class RowReadersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bandsAreTheWholeRead_data();
    void bandsAreTheWholeRead();
    void wholeOnly_data();
    void wholeOnly();
    void failsAsWholeRead_data();
    void failsAsWholeRead();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const;

    // Deleted with its contents when the test object goes. It exists from construction on, so the
    // data functions can already write their files into it.
    QTemporaryDir m_dir;
};

void RowReadersTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString RowReadersTest::write(const QString &name, const QByteArray &bytes) const
{
    const QString file = path(name);
    // An empty path marks a failed write; the tests that decode the file check for it before
    // anything else.
    return TestData::writeFile(file, bytes) ? file : QString();
}

void RowReadersTest::bandsAreTheWholeRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // The first size divides by neither the strip height nor the tile side, the next two are a
    // single row and a single column, and the last fills its 16-pixel tiles exactly.
    const QList<QSize> sizes = {QSize(37, 29), QSize(40, 1), QSize(1, 23), QSize(64, 64)};
    struct Png {
        const char *name;
        PngLayout layout;
    };
    const QList<Png> pngs = {
        {"gray8", {PNG_COLOR_TYPE_GRAY, 8, false, false}},
        {"gray16", {PNG_COLOR_TYPE_GRAY, 16, false, false}},
        {"gray16-trns", {PNG_COLOR_TYPE_GRAY, 16, false, true}},
        {"gray4", {PNG_COLOR_TYPE_GRAY, 4, false, false}},
        {"gray1", {PNG_COLOR_TYPE_GRAY, 1, false, false}},
        {"gray8-trns", {PNG_COLOR_TYPE_GRAY, 8, false, true}},
        {"grayalpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}},
        {"grayalpha16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false}},
        {"rgb8", {PNG_COLOR_TYPE_RGB, 8, false, false}},
        {"rgb8-trns", {PNG_COLOR_TYPE_RGB, 8, false, true}},
        {"rgb16", {PNG_COLOR_TYPE_RGB, 16, false, false}},
        {"rgba8", {PNG_COLOR_TYPE_RGBA, 8, false, false}},
        {"rgba16", {PNG_COLOR_TYPE_RGBA, 16, false, false}},
        {"palette8", {PNG_COLOR_TYPE_PALETTE, 8, false, true}},
        {"palette4", {PNG_COLOR_TYPE_PALETTE, 4, false, false}},
        {"palette1", {PNG_COLOR_TYPE_PALETTE, 1, false, false}},
    };
    struct Tga {
        const char *name;
        TgaLayout layout;
    };
    // The run-length types (9 to 11) appear top-down only; a bottom-up one cannot be read in rows
    // and is covered by wholeOnly.
    const QList<Tga> tgas = {
        {"gray-top", {3, 8, true}},          {"gray-bottom", {3, 8, false}},
        {"rgb24-top", {2, 24, true}},        {"rgb24-bottom", {2, 24, false}},
        {"rgba32-bottom", {2, 32, false}},   {"rgb16-top", {2, 16, true}},
        {"mapped-bottom", {1, 8, false}},    {"rle-gray-top", {11, 8, true}},
        {"rle-rgba32-top", {10, 32, true}},  {"rle-mapped-top", {9, 8, true}},
    };
    struct Tiff {
        const char *name;
        TiffLayout layout;
    };
    const QList<Tiff> tiffs = {
        {"gray8-strips", {1, 8, false, false, false}},      {"gray16-strips", {1, 16, false, false, false}},
        {"grayalpha8-tiles", {2, 8, false, true, false}},   {"rgb8-strips", {3, 8, false, false, false}},
        {"rgba16-tiles", {4, 16, false, true, false}},      {"rgb16-planes", {3, 16, false, false, true}},
        {"rgba8-tiled-planes", {4, 8, false, true, true}},  {"float-gray-strips", {1, 32, true, false, false}},
        {"float-rgba-tiles", {4, 32, true, true, false}},   {"palette8-strips", {1, 8, false, false, false, true}},
        {"palette16-tiles", {1, 16, false, true, false, true}},
    };
    // Each size gets 16 PNG, 10 TGA, 11 TIFF and 8 EXR rows, 45 in all, so the four sizes make 180
    // cases. The size is part of the file name to keep them apart.
    for (const QSize &size : sizes) {
        const QString dimensions = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        for (const Png &png : pngs) {
            const QString name = QStringLiteral("png-%1-%2.png").arg(QLatin1String(png.name), dimensions);
            QTest::newRow(qPrintable(name)) << write(name, pngFile(size, png.layout)) << 0.0 << 0.0;
        }
        for (const Tga &tga : tgas) {
            const QString name = QStringLiteral("tga-%1-%2.tga").arg(QLatin1String(tga.name), dimensions);
            QTest::newRow(qPrintable(name)) << write(name, tgaFile(size, tga.layout)) << 0.0 << 0.0;
        }
        for (const Tiff &tiff : tiffs) {
            const QString name = QStringLiteral("tiff-%1-%2.tif").arg(QLatin1String(tiff.name), dimensions);
            // A failed check leaves the data function at once, so the cases after it are not
            // added.
            QVERIFY(writeTiff(path(name), size, tiff.layout));
            // A range narrower than the values, so that some are clamped and counted.
            const double high = tiff.layout.floating ? 3.0 : 0.0;
            QTest::newRow(qPrintable(name)) << path(name) << -0.5 << high;
        }
        for (int channels = 1; channels <= 4; ++channels) {
            for (const bool half : {true, false}) {
                const QString name = QStringLiteral("exr-%1-%2-%3.exr").arg(channels).arg(half ? "half" : "float", dimensions);
                QVERIFY(writeExr(path(name), size, channels, half));
                QTest::newRow(qPrintable(name)) << path(name) << -0.25 << 2.0;
            }
        }
    }
}

void RowReadersTest::bandsAreTheWholeRead()
{
    QFETCH(QString, file);
    QFETCH(double, low);
    QFETCH(double, high);
    QVERIFY(!file.isEmpty());
    const FloatRange range{low, high};
    const SourceDescription description = SourceImageReader::describe(file);
    QImage whole;
    const Result read = SourceImageReader::read(file, &whole, range, description);
    QVERIFY2(read, qPrintable(read.reason()));
    QCOMPARE(RowReader::wholeOnly(description, range), QString());
    // The header read to describe the file is the only one: opening reads it again to decode
    // only, as a whole read does.
    const qint64 headerReads = SourceImageReader::headerReads();
    // Every band height needs a new reader, since reading moves forward through the file. At
    // height 29, bands of 7 come as 7, 7, 7, 7 and 1.
    for (const int band : {1, 7, whole.height()}) {
        std::unique_ptr<RowReader> reader;
        const Result opened = RowReader::open(file, description, range, &reader);
        QVERIFY2(opened, qPrintable(opened.reason()));
        QCOMPARE(reader->size(), whole.size());
        QCOMPARE(reader->format(), whole.format());
        while (reader->rowsRead() < whole.height()) {
            // Taken before the read, which advances rowsRead; afterwards it would point past the
            // band being compared.
            const int top = reader->rowsRead();
            QImage rows;
            const Result got = reader->read(band, &rows);
            QVERIFY2(got, qPrintable(got.reason()));
            QCOMPARE(rows.height(), std::min(band, whole.height() - top));
            QCOMPARE(rows.width(), whole.width());
            QCOMPARE(rows.format(), whole.format());
            // Indexed pixels with equal bytes still show different colours if the tables differ,
            // so comparing the rows is not enough.
            QCOMPARE(rows.colorTable(), whole.colorTable());
            for (int y = 0; y < rows.height(); ++y) {
                if (rowBytes(rows, y) != rowBytes(whole, top + y))
                    QFAIL(qPrintable(QStringLiteral("band of %1 rows: row %2 differs").arg(band).arg(top + y)));
            }
        }
        // Compared once every row has been read, so the reader may complete this text while it
        // decodes.
        const QString key = QString::fromLatin1(ExrReader::kMappingKey);
        QCOMPARE(reader->text(key), whole.text(key));
    }
    // Nothing since the count was taken, three openings included, may have added a header read.
    QCOMPARE(SourceImageReader::headerReads(), headerReads);
}

void RowReadersTest::wholeOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("withRange");
    QTest::addColumn<QString>("why");

    const QSize size(21, 13);
    QTest::newRow("interlaced PNG") << write("interlaced.png", pngFile(size, {PNG_COLOR_TYPE_RGB, 8, true, false})) << false
                                    << "an interlaced PNG";
    QTest::newRow("bottom-up run-length TGA") << write("rle-bottom.tga", tgaFile(size, {10, 24, false})) << false
                                              << "a bottom-up run-length TGA";
    QImage bmp(size, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    QVERIFY(bmp.save(path("toolkit.bmp")));
    QTest::newRow("toolkit format") << path("toolkit.bmp") << false << "a format the toolkit reads";
    QVERIFY(writeTiff(path("float.tif"), size, {1, 32, true, false, false}));
    QTest::newRow("float TIFF without range") << path("float.tif") << false << "a floating-point source without a range";
    QVERIFY(writeExr(path("float.exr"), size, 3, true));
    QTest::newRow("EXR without range") << path("float.exr") << false << "a floating-point source without a range";
    // The same file as the row before, now with a range: the empty reason means that rows are
    // possible.
    QTest::newRow("EXR with range") << path("float.exr") << true << QString();
}

void RowReadersTest::wholeOnly()
{
    QFETCH(QString, file);
    QFETCH(bool, withRange);
    QFETCH(QString, why);
    // The default FloatRange stands for no range given, which is what the two floating-point
    // refusals depend on.
    const FloatRange range = withRange ? FloatRange{0.0, 1.0} : FloatRange{};
    const SourceDescription description = SourceImageReader::describe(file);
    QCOMPARE(RowReader::wholeOnly(description, range), why);
    std::unique_ptr<RowReader> reader;
    // The stated reason and the actual opening must agree: a source opens exactly when wholeOnly
    // had nothing to say against it.
    QCOMPARE(RowReader::open(file, description, range, &reader).ok(), why.isEmpty());
}

void RowReadersTest::failsAsWholeRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("opens");

    // What a whole read refuses before decoding, opening refuses.
    QTest::newRow("TGA over the size bound") << write("wide.tga", tgaFile(QSize(20000, 2), {3, 8, true})) << false;
    // The complete file is 18 + 30 * 20 * 3 = 1818 bytes, so with 7 removed the size alone shows
    // that pixels are missing.
    const QByteArray raw = tgaFile(QSize(30, 20), {2, 24, false});
    QTest::newRow("cut uncompressed TGA") << write("cut-raw.tga", raw.left(raw.size() - 7)) << false;
    // The end chunk has no data and takes 12 bytes: length, type and checksum of 4 each. The
    // pixels are all still there, yet opening has to refuse the file.
    const QByteArray cut = pngFile(QSize(30, 20), {PNG_COLOR_TYPE_RGB, 8, false, false});
    QTest::newRow("PNG without its end chunk") << write("cut.png", cut.left(cut.size() - 12)) << false;

    // Damage met while decoding fails the band that reaches it.
    const QSize size(64, 48);
    // A run-length TGA cut in its pixels: only the header's least is checked before decoding.
    const QByteArray rle = tgaFile(size, {10, 32, true});
    QTest::newRow("cut run-length TGA") << write("cut.tga", rle.left(rle.size() * 3 / 4)) << true;
    // A PNG whose last image data chunk has a byte changed: its checksum fails there.
    QByteArray png = pngFile(size, {PNG_COLOR_TYPE_RGBA, 8, false, false});
    // Position 40 counts from the chunk's type, which takes 4 bytes, so this is 36 bytes past the
    // start of its data. XOR with a nonzero value is certain to change the byte, whatever it was.
    png[png.lastIndexOf("IDAT") + 40] = char(png[png.lastIndexOf("IDAT") + 40] ^ 0x55);
    QTest::newRow("damaged PNG data") << write("damaged.png", png) << true;
    // A TIFF whose last strip's compressed bytes are garbled.
    QVERIFY(writeTiff(path("whole.tif"), size, {3, 8, false, false, false}));
    QByteArray tiff = TestData::readFile(path("whole.tif"));
    // The strips come before the directory, which libtiff writes on closing, so damage three
    // quarters of the way in hits pixels and leaves the tags readable. The file can therefore be
    // described and opened.
    for (qsizetype at = tiff.size() * 3 / 4; at < tiff.size() * 3 / 4 + 64; ++at)
        tiff[at] = char(0xA5);
    QTest::newRow("garbled TIFF strip") << write("garbled.tif", tiff) << true;
}

// A hostile or damaged file fails in the whole read's words: at opening, or at the band
// that reaches the damage, after the rows before it.
void RowReadersTest::failsAsWholeRead()
{
    QFETCH(QString, file);
    QFETCH(bool, opens);
    QVERIFY(!file.isEmpty());
    const SourceDescription description = SourceImageReader::describe(file);
    QImage whole;
    const Result read = SourceImageReader::read(file, &whole, {}, description);
    // The whole read has to fail first, since its reason is what the row reader is measured
    // against.
    QVERIFY(read.failed());
    std::unique_ptr<RowReader> reader;
    const Result opened = RowReader::open(file, description, {}, &reader);
    QCOMPARE(opened.ok(), opens);
    if (!opens) {
        QCOMPARE(opened.reason(), read.reason());
        return;
    }
    Result band;
    QImage rows;
    // Reads 4 rows at a time until a band fails or the image ends; the row count is tested first,
    // so no band is asked for past the end. The last result stays in band for the comparison
    // below.
    while (reader->rowsRead() < reader->size().height() && (band = reader->read(4, &rows)).ok()) {
    }
    QCOMPARE(band.reason(), read.reason());
    // Rows before the damage must have been delivered, which is why the files in these cases are
    // damaged late.
    QVERIFY(reader->rowsRead() > 0);
}

QTEST_GUILESS_MAIN(RowReadersTest)
#include "tst_rowreaders.moc"
