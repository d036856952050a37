/*
 * Decodes the first image of a TIFF through libtiff, which reaches the device by callbacks. plan()
 * settles everything before pixels are read: the sample layout, the strips or tiles, and the
 * memory needed, or a refusal. Samples then go one at a time to a functor that stores integers
 * into an image or floats into planes; layouts outside that scheme go whole to libtiff's RGBA
 * reader. The whole-image read and the band reader share this path, the latter keeping one decoded
 * block between calls. The Client must outlive the TIFF handle that points to it.
 */
#include "imageio/TiffReader.h"

#include "base/ImageAllocator.h"
#include "base/MemoryBudget.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QSysInfo>
#include <QtEndian>
#include <qfloat16.h>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What libtiff's callbacks reach: the device, and libtiff's first error in its own words.
struct Client {
    QIODevice *device = nullptr;
    // The device position where the TIFF begins. libtiff's offsets count from here, so a TIFF may
    // start partway into a device.
    qint64 start = 0;
    QString error;
};

tmsize_t readProc(thandle_t handle, void *data, tmsize_t size)
{
    const qint64 got = static_cast<Client *>(handle)->device->read(static_cast<char *>(data), qint64(size));
    // A short count goes back as it is, and libtiff judges whether it was enough; a device error
    // becomes -1.
    return got < 0 ? -1 : tmsize_t(got);
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    // Files are opened for reading, so a write is answered as a failure.
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *client = static_cast<Client *>(handle);
    QIODevice *device = client->device;
    // With start at 100, SEEK_SET to 8 moves the device to 108 and returns 8. SEEK_CUR and
    // SEEK_END begin from device positions, so start is taken off just once, in the result.
    const qint64 base = whence == SEEK_SET ? client->start : whence == SEEK_CUR ? device->pos() : device->size();
    // The offset type is unsigned; the cast brings a negative relative offset back to its sign
    // before it is added.
    const qint64 target = base + qint64(offset);
    if (target < client->start || !device->seek(target))
        return toff_t(-1);
    return toff_t(target - client->start);
}

int closeProc(thandle_t)
{
    // The device belongs to the caller and stays open when libtiff closes its handle.
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    const auto *client = static_cast<Client *>(handle);
    return toff_t(client->device->size() - client->start);
}

int mapProc(thandle_t, void **, toff_t *)
{
    // Zero tells libtiff that the file is not mapped, so the data comes through readProc.
    return 0;
}

void unmapProc(thandle_t, void *, toff_t)
{
}

int errorProc(TIFF *, void *data, const char *module, const char *format, va_list arguments)
{
    auto *client = static_cast<Client *>(data);
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    // The first error is kept because later ones are often just its consequences. The text stays
    // set for the life of the Client, and readers use it to explain a failure.
    if (client->error.isEmpty())
        client->error = module && *module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module), QString::fromLocal8Bit(text))
                                          : QString::fromLocal8Bit(text);
    // A nonzero result marks the message as handled, so libtiff does not pass it on to its global
    // handler.
    return 1;
}

// A warning is no damage: it reaches the message handler, which shows it under --verbose.
int warningProc(TIFF *, void *, const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    qWarning("libtiff: %s: %s", module ? module : "", text);
    return 1;
}

// Lets unique_ptr close the handle on each way out, including when an allocation throws.
struct CloseTiff {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// Opens the device where it stands; no single allocation of libtiff's may exceed the budget.
TiffHandle open(Client *client, const QString &name)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<qint64>(MemoryBudget::bytes(),
                                                                           qint64(QImageReader::allocationLimit()) << 20)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorProc, client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningProc, client);
    // The "m" in the mode turns memory mapping off. The file name serves for messages alone, since
    // the data comes through the callbacks, and the client pointer is kept by the handle for later
    // calls.
    TiffHandle tiff(TIFFClientOpenExt(QFile::encodeName(QFileInfo(name).fileName()).constData(), "rm", client, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                      unmapProc, options));
    // libtiff copies the settings while opening, so the options can go whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Picks the decoding path: Integer and Palette samples go through IntegerSamples, Floating through
// FloatSamples, and Rgba hands the whole image to libtiff.
enum class Kind { Integer, Palette, Floating, Rgba };

// How the first directory's samples become an image.
struct Layout {
    QSize size;
    Kind kind = Kind::Integer;
    // Samples per pixel as stored, counting alpha and any further extra samples.
    int samples = 0;
    int bits = 0;
    // How many of the samples are colour: 1 for gray or palette, 3 for RGB, and 0 for an
    // interpretation this code does not unpack itself.
    int colour = 0;
    int alpha = -1; // the sample that is alpha, or -1
    bool premultiplied = false;
    bool whiteIsZero = false;
    // True when each sample has its own plane of strips or tiles, rather than lying side by side
    // in the pixel.
    bool separate = false;
    QImage::Format format = QImage::Format_Invalid;
};

// Words for a refusal, completed by unreadable(): three 64-bit floating-point samples give "3
// samples of 64-bit floating point".
QString sampleWords(int samples, int bits, int sampleFormat)
{
    const QString count = samples == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(samples);
    switch (sampleFormat) {
    case SAMPLEFORMAT_INT:
        return QStringLiteral("%1 of %2-bit signed integers").arg(count).arg(bits);
    case SAMPLEFORMAT_IEEEFP:
        return QStringLiteral("%1 of %2-bit floating point").arg(count).arg(bits);
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID:
        return QStringLiteral("%1 of %2 bits").arg(count).arg(bits);
    default:
        return QStringLiteral("%1 of %2 bits in sample format %3").arg(count).arg(bits).arg(sampleFormat);
    }
}

QString unreadable(const QString &what)
{
    return QStringLiteral("TIFF with %1 is not one Vantrel reads").arg(what);
}

// Zero makes the caller's own paths unavailable, which leaves the RGBA reader or a refusal.
int colourSamples(int photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
        return 1;
    case PHOTOMETRIC_RGB:
        return 3;
    default:
        return 0;
    }
}

// The sample after the colour ones is alpha when the file says so, or says nothing.
void findAlpha(TIFF *tiff, Layout *layout)
{
    uint16_t count = 0;
    uint16_t *types = nullptr;
    // Without a sample beyond the colour ones there is nothing to look up, and alpha stays -1.
    if (layout->samples <= layout->colour || !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &types)
        || count == 0 || !types)
        return;
    // Just the first extra sample is considered. Its index equals the number of colour samples, so
    // alpha is sample 1 after gray and sample 3 after RGB.
    if (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA || types[0] == EXTRASAMPLE_UNSPECIFIED) {
        layout->alpha = layout->colour;
        layout->premultiplied = types[0] == EXTRASAMPLE_ASSOCALPHA;
    }
}

// Picks the image format from the width and the presence of alpha. Gray with alpha takes a
// four-component format, because QImage has no gray format with alpha; componentMasks() then
// spreads the gray over red, green and blue.
QImage::Format integerFormat(const Layout &layout)
{
    const bool wide = layout.bits == 16;
    // An 8-bit palette keeps its indices. A 16-bit one can have 65536 colours, more than an
    // indexed image holds, so its colours are looked up and stored directly.
    if (layout.kind == Kind::Palette)
        return wide ? QImage::Format_RGBX64 : QImage::Format_Indexed8;
    if (layout.colour == 1 && layout.alpha < 0)
        return wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    if (layout.alpha < 0)
        return wide ? QImage::Format_RGBX64 : QImage::Format_RGB32;
    if (layout.premultiplied)
        return wide ? QImage::Format_RGBA64_Premultiplied : QImage::Format_ARGB32_Premultiplied;
    return wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
}

// Gray or a colour table under 8 bits, or a photometric interpretation other than gray, RGB
// and a colour table: libtiff's RGBA reader, if it takes the file.
bool takenByRgbaReader(TIFF *tiff)
{
    char message[1024] = {};
    return TIFFRGBAImageOK(tiff, message) != 0;
}

// Reads the tags and chooses the decoding path, trying the direct paths before libtiff's RGBA
// reader. On failure the refusal is filled; a refusal over the sample type still carries the size,
// so header() can report it.
Layout layoutOf(TIFF *tiff, QString *refusal)
{
    Layout layout;
    uint32_t width = 0;
    uint32_t height = 0;
    // libtiff writes through untyped variable arguments, so these must be exactly 16 bits wide,
    // and the width and height exactly 32.
    uint16_t samples = 1, bits = 1, sampleFormat = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)
        || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
        *refusal = QStringLiteral("a TIFF without its size or photometric interpretation");
        return layout;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // The sides are compared while still unsigned, before the conversion to int below could turn a
    // huge value negative.
    if (width == 0 || height == 0 || width > uint32_t(MemoryBudget::kMaxSide) || height > uint32_t(MemoryBudget::kMaxSide)) {
        *refusal = QStringLiteral("a %1 x %2 TIFF, empty or over the largest of %3 x %3")
                       .arg(width)
                       .arg(height)
                       .arg(MemoryBudget::kMaxSide);
        return layout;
    }
    layout.size = QSize(int(width), int(height));
    layout.samples = samples;
    layout.bits = bits;
    layout.colour = colourSamples(photometric);
    layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    layout.separate = planar == PLANARCONFIG_SEPARATE;
    findAlpha(tiff, &layout);
    // Void samples carry no declared meaning and are read as unsigned integers.
    const bool unsignedSamples = sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID;
    const bool floating = sampleFormat == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 16);
    // An RGB file with fewer than three samples fails here, so later code can rely on each colour
    // sample being present.
    const bool fits = layout.colour > 0 && samples >= layout.colour;
    // A palette with extra samples is turned away from this path, since the palette branch of
    // IntegerSamples treats each sample it gets as an index.
    if (fits && unsignedSamples && (bits == 8 || bits == 16)
        && (photometric != PHOTOMETRIC_PALETTE || samples == 1)) {
        layout.kind = photometric == PHOTOMETRIC_PALETTE ? Kind::Palette : Kind::Integer;
        layout.format = integerFormat(layout);
    } else if (fits && floating && photometric != PHOTOMETRIC_PALETTE && !layout.whiteIsZero) {
        layout.kind = Kind::Floating;
        // Floats are mapped to 16 bits per component in the end, so the format is a 16-bit one
        // whether the samples have 16 or 32 bits.
        layout.format = layout.colour == 1 && layout.alpha < 0 ? QImage::Format_Grayscale16
            : layout.alpha < 0                                 ? QImage::Format_RGBX64
                                                               : QImage::Format_RGBA64;
    } else if (unsignedSamples && bits <= 8 && takenByRgbaReader(tiff)) {
        // What arrives here includes 1-bit gray, 4-bit palettes and 8-bit interpretations such as
        // CMYK, provided libtiff says it can convert them.
        layout.kind = Kind::Rgba;
        layout.format = QImage::Format_RGBA8888_Premultiplied;
    } else {
        *refusal = unreadable(sampleWords(samples, bits, sampleFormat)
                              + (layout.colour == 0 ? QStringLiteral(" in photometric interpretation %1").arg(photometric)
                                                    : QString()));
    }
    return layout;
}

// The strips or tiles the samples come in.
struct Blocks {
    bool tiled = false;
    int width = 0;
    int height = 0;
    // The size of one decoded block as libtiff states it, which is also the size of the read
    // buffer.
    qint64 bytes = 0;
};

int roundedUp(int value, int step)
{
    // Integer division drops the remainder after the step has been added: 3000 in steps of 16
    // gives 3015 / 16 = 188, then 188 * 16 = 3008.
    return (value + step - 1) / step * step;
}

// Finds the block size and checks it against the layout, so that the pointer arithmetic in
// forEachSampleFrom() stays within a buffer of that many bytes. It needs whole-byte samples, which
// the Integer, Palette and Floating kinds have.
bool blocksOf(TIFF *tiff, const Layout &layout, Blocks *blocks, QString *refusal)
{
    blocks->tiled = TIFFIsTiled(tiff);
    if (blocks->tiled) {
        uint32_t width = 0;
        uint32_t height = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &height);
        // Tiles come in sixteens; one much larger than the image only asks for memory.
        const uint32_t widest = uint32_t(std::max(roundedUp(layout.size.width(), 16), 1024));
        // An image 3000 high allows tiles up to 3008, and one 200 high allows 1024, so small
        // images may still use ordinary tile sizes.
        const uint32_t highest = uint32_t(std::max(roundedUp(layout.size.height(), 16), 1024));
        if (width == 0 || height == 0 || width > widest || height > highest) {
            *refusal = QStringLiteral("a TIFF with %1 x %2 tiles for a %3 x %4 image")
                           .arg(width)
                           .arg(height)
                           .arg(layout.size.width())
                           .arg(layout.size.height());
            return false;
        }
        blocks->width = int(width);
        blocks->height = int(height);
        blocks->bytes = TIFFTileSize64(tiff);
    } else {
        uint32_t rows = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        blocks->width = layout.size.width();
        // A file that names no strip height gets libtiff's default, the largest 32-bit number,
        // meaning one strip for the whole image. The clamp turns that into the image height, and
        // raises 0 to 1 so loops that step by it advance.
        blocks->height = int(std::clamp<uint32_t>(rows, 1, uint32_t(layout.size.height())));
        blocks->bytes = TIFFVStripSize64(tiff, uint32_t(blocks->height));
    }
    // A separate plane holds one sample per pixel. For a 64-wide tile of 8-bit RGB this is 192
    // bytes when the samples lie together and 64 when they are separate.
    const qint64 rowBytes = qint64(blocks->width) * (layout.separate ? 1 : layout.samples) * (layout.bits / 8);
    if (blocks->bytes < rowBytes * blocks->height) {
        *refusal = QStringLiteral("a TIFF whose strips or tiles are smaller than their samples");
        return false;
    }
    return true;
}

qint64 decodedBytes(const Layout &layout)
{
    // Floating samples are held as planes before being mapped, so their cost depends on the number
    // of planes and not just on the final format.
    if (layout.kind == Kind::Floating)
        return MemoryBudget::floatImageBytes(layout.size, layout.colour + (layout.alpha >= 0 ? 1 : 0));
    return MemoryBudget::imageBytes(layout.size, QImage::toPixelFormat(layout.format).bitsPerPixel() / 8);
}

// Hands every sample of the strips or tiles holding the rows from `top` (one strip or row of
// tiles, every plane) to `put(x, y, sample, bytes)`; fails with the reason if one cannot be
// decoded whole. The block buffer starts zeroed for every block, and a block shorter than its
// rows refuses the file, so nothing unwritten is ever read.
template <typename Put>
Result forEachSampleFrom(TIFF *tiff, const Layout &layout, const Blocks &blocks, Client *client,
                         std::vector<uchar> &buffer, int top, Put put)
{
    const int sampleBytes = layout.bits / 8;
    const int perPixel = layout.separate ? 1 : layout.samples;
    const qint64 rowBytes = qint64(blocks.width) * perPixel * sampleBytes;
    const int planes = layout.separate ? layout.samples : 1;
    // The last strip or row of tiles may reach below the image; a height of 200 with blocks of 64
    // leaves 8 rows at top 192.
    const int rows = std::min(blocks.height, layout.size.height() - top);
    for (int plane = 0; plane < planes; ++plane) {
        // A strip is as wide as the image, so this loop runs once for strips and steps over the
        // tiles of a row otherwise.
        for (int left = 0; left < layout.size.width(); left += blocks.width) {
            std::fill(buffer.begin(), buffer.end(), uchar(0));
            const tmsize_t got = blocks.tiled
                ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, uint32_t(left), uint32_t(top), 0, uint16_t(plane)),
                                      buffer.data(), tmsize_t(buffer.size()))
                : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane)), buffer.data(),
                                       tmsize_t(buffer.size()));
            // A tile at the right edge can be wider than what is left of the image, and its
            // padding columns are not handed on.
            const int columns = std::min(blocks.width, layout.size.width() - left);
            // The final row has to reach just its last used column. In a 100-wide 8-bit RGB image
            // with 64 x 64 tiles, a full-height tile at column 64 has 36 used columns and needs
            // 192 * 63 + 36 * 3 = 12204 of its 12288 bytes.
            if (got < 0 || qint64(got) < rowBytes * (rows - 1) + qint64(columns) * perPixel * sampleBytes) {
                return Result::failure(!client->error.isEmpty()
                                           ? client->error
                                           : QStringLiteral("Truncated TIFF file: a %1 at row %2 is short")
                                                 .arg(blocks.tiled ? QStringLiteral("tile") : QStringLiteral("strip"))
                                                 .arg(top));
            }
            for (int row = 0; row < rows; ++row) {
                const uchar *line = buffer.data() + row * rowBytes;
                for (int column = 0; column < columns; ++column) {
                    const uchar *pixel = line + qint64(column) * perPixel * sampleBytes;
                    // Separate planes give one sample per pixel here, and the plane number stands
                    // in as the sample number, so `put` sees the same numbering for both
                    // arrangements.
                    for (int sample = 0; sample < perPixel; ++sample)
                        put(left + column, top + row, layout.separate ? plane : sample, pixel + sample * sampleBytes);
                }
            }
        }
    }
    return Result();
}

// A buffer for one strip or tile; empty if memory runs out.
std::vector<uchar> blockBuffer(const Blocks &blocks)
{
    std::vector<uchar> buffer;
    try {
        // blocksOf() has made sure the size is above zero, so an empty buffer can only mean that
        // memory ran out.
        buffer.resize(size_t(blocks.bytes));
    } catch (const std::bad_alloc &) {
        buffer.clear();
    }
    return buffer;
}

Result outOfMemory()
{
    return Result::failure(QStringLiteral("not enough memory to read it"));
}

// As forEachSampleFrom(), over every row of the image.
template <typename Put>
Result forEachSample(TIFF *tiff, const Layout &layout, const Blocks &blocks, Client *client, Put put)
{
    // One buffer serves all the blocks, which saves an allocation for each strip or row of tiles.
    std::vector<uchar> buffer = blockBuffer(blocks);
    if (buffer.empty())
        return outOfMemory();
    for (int top = 0; top < layout.size.height(); top += blocks.height) {
        if (const Result read = forEachSampleFrom(tiff, layout, blocks, client, buffer, top, put); !read)
            return read;
    }
    return Result();
}

quint32 integerSample(const uchar *bytes, int bits)
{
    if (bits == 8)
        return bytes[0];
    quint16 value;
    // libtiff has already put the samples in the machine's byte order, so the bytes are copied as
    // they are. memcpy makes no demand on their alignment.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Accepts the two widths that layoutOf() lets through as floating: 16 bits as a half, and
// otherwise 32.
float floatSample(const uchar *bytes, int bits)
{
    if (bits == 16) {
        qfloat16 half;
        std::memcpy(&half, bytes, sizeof half);
        return float(half);
    }
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The image components each sample fills: gray fills red, green and blue where the image has
// them; samples past alpha fill nothing.
std::array<quint8, 8> componentMasks(const Layout &layout, int components)
{
    // Bit n of a mask stands for component n: red, green, blue, alpha. Gray with alpha in a
    // four-component image gives 7 and 8; RGB with alpha and one further sample gives 1, 2, 4, 8
    // and 0.
    std::array<quint8, 8> masks{};
    for (int sample = 0; sample < std::min<int>(layout.samples, int(masks.size())); ++sample) {
        if (sample == layout.alpha)
            masks[size_t(sample)] = 1 << 3;
        else if (sample < layout.colour)
            masks[size_t(sample)] = components == 1 ? 1 : layout.colour == 1 ? 0x7 : quint8(1 << sample);
    }
    return masks;
}

std::vector<QRgba64> colourTable(TIFF *tiff, int bits)
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    std::vector<QRgba64> table;
    // An empty table tells paletteOf() that the file has no usable colour map.
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return table;
    // The map has an entry for each value a sample can take, 256 or 65536, so a sample of that
    // width is a valid index.
    const size_t entries = size_t(1) << bits;
    // Some writers store 8-bit values in the 16-bit table.
    bool eightBit = true;
    for (size_t i = 0; i < entries && eightBit; ++i)
        eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    // Multiplying by 257 stretches 8 bits over 16 exactly: 255 becomes 65535 and 0 stays 0. One
    // entry of 256 or more shows the table to be 16-bit already, and it is left alone.
    const int scale = eightBit ? 257 : 1;
    table.reserve(entries);
    for (size_t i = 0; i < entries; ++i)
        table.push_back(QRgba64::fromRgba64(quint16(red[i] * scale), quint16(green[i] * scale), quint16(blue[i] * scale), 0xFFFF));
    return table;
}

// Where red, green, blue and alpha sit in the bytes of an ARGB32 pixel, a 32-bit word
// 0xAARRGGBB in the machine's order.
constexpr std::array<int, 4> kArgb32Byte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? std::array<int, 4>{2, 1, 0, 3}
                                                                                          : std::array<int, 4>{1, 2, 3, 0};

// Stores integer samples into an image holding the image's rows from `first`.
class IntegerSamples
{
public:
    // Keeps references to the layout and table and a raw pointer to the pixels, so all three must
    // outlive the object, and the image must not be reallocated while it is in use. Calling bits()
    // once also avoids a detach check for each sample.
    IntegerSamples(const Layout &layout, const std::vector<QRgba64> &table, QImage *image, int first)
        : m_layout(layout), m_table(table), m_bits(image->bits()), m_bytesPerLine(image->bytesPerLine()), m_first(first),
          m_components(layout.format == QImage::Format_Grayscale8 || layout.format == QImage::Format_Grayscale16
                               || layout.format == QImage::Format_Indexed8
                           ? 1
                           : 4),
          m_wide(layout.bits == 16), m_masks(componentMasks(layout, m_components))
    {
    }

    // Called once for each sample of each pixel. The y it gets counts from the top of the image,
    // not of the block.
    void operator()(int x, int y, int sample, const uchar *bytes) const
    {
        quint32 value = integerSample(bytes, m_layout.bits);
        if (m_layout.kind == Kind::Palette) {
            if (!m_wide) {
                store(x, y, 0, value < m_table.size() ? value : 0);
                return;
            }
            // Three of the four components are written; the fourth keeps the opaque value that
            // blankImage() filled in.
            const QRgba64 colour = m_table[value];
            store(x, y, 0, colour.red());
            store(x, y, 1, colour.green());
            store(x, y, 2, colour.blue());
            return;
        }
        // Inverts gray where zero means white, so an 8-bit 30 is stored as 225. The sample test
        // leaves alpha as it is.
        if (m_layout.whiteIsZero && sample < m_layout.colour)
            value = (m_wide ? 0xFFFF : 0xFF) - value;
        // Samples past the eighth have no mask and are dropped, like the other extras after alpha.
        const quint8 mask = sample < int(m_masks.size()) ? m_masks[size_t(sample)] : 0;
        for (int component = 0; component < 4; ++component) {
            if (mask & (1 << component))
                store(x, y, component, value);
        }
    }

private:
    void store(int x, int y, int component, quint32 value) const
    {
        // Taking off the first row lets the same code fill a whole image, where it is 0, or a band
        // that starts further down.
        uchar *line = m_bits + qsizetype(y - m_first) * m_bytesPerLine;
        // The 64-bit formats hold red, green, blue and alpha as 16-bit units in that order, so the
        // component number serves as the offset. The 8-bit colour formats need kArgb32Byte: on a
        // little-endian machine red of pixel 5 is byte 5 * 4 + 2 = 22.
        if (m_wide)
            reinterpret_cast<quint16 *>(line)[x * m_components + component] = quint16(value);
        else
            line[x * m_components + (m_components == 4 ? kArgb32Byte[component] : 0)] = uchar(value);
    }

    const Layout &m_layout;
    const std::vector<QRgba64> &m_table;
    uchar *m_bits;
    qsizetype m_bytesPerLine;
    int m_first;
    // Must stay declared before the masks, which are computed from it in the constructor; members
    // are initialised in order of declaration.
    int m_components;
    bool m_wide;
    std::array<quint8, 8> m_masks;
};

// Stores floating-point samples into planes holding the image's rows from `first`.
class FloatSamples
{
public:
    FloatSamples(const Layout &layout, FloatPlanes *planes, int first) : m_layout(layout), m_planes(planes), m_first(first) {}

    void operator()(int x, int y, int sample, const uchar *bytes) const
    {
        // Planes have no padding between rows: with a width of 100 and first row 64, the sample at
        // x 5, y 66 goes to 2 * 100 + 5 = 205.
        const size_t at = size_t(y - m_first) * size_t(m_planes->size.width()) + size_t(x);
        if (sample < m_layout.colour)
            m_planes->colour[size_t(sample)][at] = floatSample(bytes, m_layout.bits);
        else if (sample == m_layout.alpha)
            m_planes->alpha[at] = floatSample(bytes, m_layout.bits);
    }

private:
    const Layout &m_layout;
    FloatPlanes *m_planes;
    int m_first;
};

// The colour table of a palette layout, read before any sample; empty for other layouts.
Result paletteOf(TIFF *tiff, const Layout &layout, std::vector<QRgba64> *table)
{
    if (layout.kind != Kind::Palette)
        return Result();
    *table = colourTable(tiff, layout.bits);
    // Refusing here is what allows IntegerSamples to index a 16-bit table without a bounds check.
    if (table->empty())
        return Result::failure(QStringLiteral("a TIFF with a colour table it does not hold"));
    return Result();
}

// An 8-bit palette layout's table as the indexed image's colours.
QList<QRgb> indexedColours(const Layout &layout, const std::vector<QRgba64> &table)
{
    QList<QRgb> colours;
    // A 16-bit palette has its colours written straight into the pixels, so it needs no table on
    // the image.
    if (layout.kind == Kind::Palette && layout.bits == 8) {
        for (const QRgba64 &colour : table)
            colours.append(colour.toArgb32());
    }
    return colours;
}

// An image of the layout's format that every pixel of the file is then written into; null
// when memory runs out.
QImage blankImage(const Layout &layout, const QSize &size)
{
    QImage image = ImageAllocator::allocate(size, layout.format);
    if (image.isNull())
        return image;
    // Indexed pixels are filled with index 0, because the image has no colour table yet in which
    // to find black.
    if (layout.format == QImage::Format_Indexed8)
        image.fill(0u);
    else
        image.fill(Qt::black); // the unused component of RGBX formats
    return image;
}

Result readIntegers(TIFF *tiff, const Layout &layout, const Blocks &blocks, Client *client, QImage *image)
{
    std::vector<QRgba64> table;
    if (const Result palette = paletteOf(tiff, layout, &table); !palette)
        return palette;
    // The image holds the whole file, so its first row is 0.
    if (const Result read = forEachSample(tiff, layout, blocks, client, IntegerSamples(layout, table, image, 0)); !read)
        return read;
    if (const QList<QRgb> colours = indexedColours(layout, table); !colours.isEmpty())
        image->setColorTable(colours);
    return Result();
}

Result readFloats(TIFF *tiff, const Layout &layout, const Blocks &blocks, Client *client, const FloatRange &range,
                  QImage *image)
{
    // Samples are gathered as floats first and mapped to 16 bits afterwards, once all of them have
    // been read.
    FloatPlanes planes;
    if (!planes.allocate(layout.size, layout.colour, layout.alpha >= 0))
        return outOfMemory();
    if (const Result read = forEachSample(tiff, layout, blocks, client, FloatSamples(layout, &planes, 0)); !read)
        return read;
    return planes.mapToSixteenBits(range, image);
}

// libtiff's RGBA reader writes 0xAABBGGRR words: RGBA8888's bytes where the machine is little-endian.
Result readRgba(TIFF *tiff, const Layout &layout, Client *client, QImage *image)
{
    // The raster must be contiguous, and it is: four bytes per pixel leave no padding between the
    // scan lines. The last argument makes libtiff stop at its first error.
    const bool read = TIFFReadRGBAImageOriented(tiff, uint32_t(layout.size.width()), uint32_t(layout.size.height()),
                                                reinterpret_cast<uint32_t *>(image->bits()), ORIENTATION_TOPLEFT, 1);
    // An error that libtiff reported along the way refuses the image even if the call itself
    // returned success.
    if (!read || !client->error.isEmpty())
        return Result::failure(client->error.isEmpty() ? QStringLiteral("libtiff could not read the image") : client->error);
    // On a big-endian machine the word 0xAABBGGRR lies in memory as A, B, G, R; swapping its bytes
    // gives the R, G, B, A that RGBA8888 wants.
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (int y = 0; y < image->height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image->scanLine(y));
            for (int x = 0; x < image->width(); ++x)
                line[x] = qbswap(line[x]);
        }
    }
    return Result();
}

QString overBudget(const QSize &size, qint64 needed)
{
    return QStringLiteral("a %1 x %2 image needs %3, more than the memory budget of %4")
        .arg(size.width())
        .arg(size.height())
        .arg(MemoryBudget::megabytes(needed), MemoryBudget::megabytes(MemoryBudget::bytes()));
}

// The layout and blocks of the open file, with what decoding needs checked against the budget.
bool plan(TIFF *tiff, Layout *layout, Blocks *blocks, qint64 *needed, QString *refusal)
{
    *layout = layoutOf(tiff, refusal);
    // The refusal text doubles as the error flag, so callers must pass it in empty.
    if (!refusal->isEmpty())
        return false;
    *needed = decodedBytes(*layout);
    // The RGBA reader fetches its own strips and tiles, so for that kind the blocks stay at their
    // defaults and no block buffer is counted.
    if (layout->kind != Kind::Rgba) {
        if (!blocksOf(tiff, *layout, blocks, refusal))
            return false;
        *needed += blocks->bytes;
    }
    // The layout and the byte count are already filled in at this point, so header() can report
    // them along with the refusal.
    if (*needed > MemoryBudget::bytes()) {
        *refusal = overBudget(layout->size, *needed);
        return false;
    }
    return true;
}

// Runs plan() before allocating anything for pixels, then sends each kind to its own reader.
Result decode(TIFF *tiff, Client *client, const FloatRange &range, QImage *image)
{
    Layout layout;
    Blocks blocks;
    qint64 needed = 0;
    QString refusal;
    if (!plan(tiff, &layout, &blocks, &needed, &refusal))
        return Result::failure(refusal);
    if (layout.kind == Kind::Floating)
        return readFloats(tiff, layout, blocks, client, range, image);
    QImage decoded = blankImage(layout, layout.size);
    if (decoded.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(layout.size.width()).arg(layout.size.height()));
    const Result read = layout.kind == Kind::Rgba ? readRgba(tiff, layout, client, &decoded)
                                                  : readIntegers(tiff, layout, blocks, client, &decoded);
    // The caller's image is replaced only after a complete read, so a failure halfway leaves it as
    // it was.
    if (read)
        *image = decoded;
    return read;
}

} // namespace

bool TiffReader::canDecode(QIODevice *device)
{
    // peek() leaves the device where it stands. The marks cover classic TIFF (*) and BigTIFF (+)
    // in both byte orders, with explicit lengths because they contain NUL bytes. A device with
    // fewer than four bytes matches none of them.
    const QByteArray start = device->peek(4);
    return start == QByteArray("II*\0", 4) || start == QByteArray("MM\0*", 4) || start == QByteArray("II+\0", 4)
        || start == QByteArray("MM\0+", 4);
}

TiffReader::Header TiffReader::header(QIODevice *device, const QString &name)
{
    Header header;
    // Remembers the current position as the start of the TIFF, both for libtiff's offsets and for
    // the seek back below.
    Client client{device, device->pos(), QString()};
    {
        // The inner block closes the handle before the device is moved back to where the caller
        // had it.
        const TiffHandle tiff = open(&client, name);
        if (!tiff) {
            header.refusal = client.error.isEmpty() ? QStringLiteral("not a TIFF file libtiff can open") : client.error;
        } else {
            Layout layout;
            Blocks blocks;
            // The result can be ignored, as a failure shows in the refusal and whatever was found
            // by then is still worth reporting.
            plan(tiff.get(), &layout, &blocks, &header.decodedBytes, &header.refusal);
            header.size = layout.size;
            header.floatingPoint = layout.kind == Kind::Floating;
            header.wholeImageOnly = layout.kind == Kind::Rgba;
        }
    }
    device->seek(client.start);
    return header;
}

Result TiffReader::read(QIODevice *device, const QString &name, const FloatRange &range, QImage *image)
{
    // Declared before the handle so that it is destroyed after it; closing the handle still calls
    // back with this pointer.
    Client client{device, device->pos(), QString()};
    try {
        const TiffHandle tiff = open(&client, name);
        if (!tiff)
            return Result::failure(client.error.isEmpty() ? QStringLiteral("not a TIFF file libtiff can open") : client.error);
        return decode(tiff.get(), &client, range, image);
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    }
}

struct TiffReader::Rows::State
{
    // Comes before the handle, so the handle closes while the client still exists. The State sits
    // on the heap, which keeps the client's address fixed for libtiff.
    Client client;
    TiffHandle tiff;
    Layout layout;
    Blocks blocks;
    FloatRange range;
    std::vector<uchar> buffer;
    std::vector<QRgba64> table;
    QList<QRgb> colours;
    QImage block; // the rows of the strip or row of tiles last read
    // The image row at which the held block begins, or -1 when it holds nothing usable.
    int blockTop = -1;
    // The next image row to hand out; it carries over from one read() to the next.
    int next = 0;
    qint64 clamped = 0;
};

TiffReader::Rows::Rows() : m_state(std::make_unique<State>()) {}

// Defined here, where State is complete, as unique_ptr needs the full type to destroy it.
TiffReader::Rows::~Rows() = default;

Result TiffReader::Rows::open(QIODevice *device, const QString &name, const FloatRange &range)
{
    State &state = *m_state;
    state.client = Client{device, device->pos(), QString()};
    state.range = range;
    // The leading colons reach the helper above, which the member function of the same name would
    // otherwise hide.
    state.tiff = ::open(&state.client, name);
    if (!state.tiff)
        return Result::failure(state.client.error.isEmpty() ? QStringLiteral("not a TIFF file libtiff can open")
                                                            : state.client.error);
    qint64 needed = 0;
    QString refusal;
    if (!plan(state.tiff.get(), &state.layout, &state.blocks, &needed, &refusal))
        return Result::failure(refusal);
    // The RGBA reader has no band form here, and floats can be mapped block by block only when the
    // range is known beforehand.
    if (state.layout.kind == Kind::Rgba || (state.layout.kind == Kind::Floating && !range.isSet()))
        return Result::failure(QStringLiteral("a TIFF that can only be read whole"));
    if (const Result palette = paletteOf(state.tiff.get(), state.layout, &state.table); !palette)
        return palette;
    // Worked out once and then set on each band, as an indexed band means nothing without its
    // colours.
    state.colours = indexedColours(state.layout, state.table);
    state.buffer = blockBuffer(state.blocks);
    return state.buffer.empty() ? outOfMemory() : Result();
}

QSize TiffReader::Rows::size() const
{
    return m_state->layout.size;
}

QImage::Format TiffReader::Rows::format() const
{
    return m_state->layout.format;
}

// Fills the band with the rows that follow the last ones read. The band must have the width of
// size() and the layout of format(), and ask for no more rows than are left. Bands and blocks need
// not line up: a block stays in memory until a row outside it is wanted.
Result TiffReader::Rows::read(QImage *band)
{
    State &state = *m_state;
    for (int row = 0; row < band->height(); ++row, ++state.next) {
        // Integer division finds the block's first row: with blocks of 64, row 130 gives 130 / 64
        // * 64 = 128 and is row 2 of that block.
        const int top = state.next / state.blocks.height * state.blocks.height;
        if (top != state.blockTop) {
            if (const Result read = readBlock(top); !read)
                return read;
        }
        std::memcpy(band->scanLine(row), state.block.constScanLine(state.next - top), size_t(band->bytesPerLine()));
    }
    if (!state.colours.isEmpty())
        band->setColorTable(state.colours);
    return Result();
}

Result TiffReader::Rows::readBlock(int top)
{
    State &state = *m_state;
    const Layout &layout = state.layout;
    const QSize size(layout.size.width(), std::min(state.blocks.height, layout.size.height() - top));
    // Cleared before any work, so a block that fails halfway is not taken for a good one by a
    // later read().
    state.blockTop = -1;
    if (layout.kind != Kind::Floating) {
        // The image is reused while the size stays the same, since each pixel is written again;
        // only a shorter last block needs a new one.
        if (state.block.size() != size)
            state.block = blankImage(layout, size);
        if (state.block.isNull())
            return outOfMemory();
        const Result read = forEachSampleFrom(state.tiff.get(), layout, state.blocks, &state.client, state.buffer, top,
                                              IntegerSamples(layout, state.table, &state.block, top));
        if (read)
            state.blockTop = top;
        return read;
    }
    FloatPlanes planes;
    if (!planes.allocate(size, layout.colour, layout.alpha >= 0))
        return outOfMemory();
    if (const Result read = forEachSampleFrom(state.tiff.get(), layout, state.blocks, &state.client, state.buffer, top,
                                              FloatSamples(layout, &planes, top));
        !read)
        return read;
    // The top row and the running count go along with the planes, so that the mapping can treat
    // them as part of one image.
    const Result mapped = planes.mapRows(state.range, top, &state.block, &state.clamped);
    if (mapped)
        state.blockTop = top;
    return mapped;
}

QString TiffReader::Rows::mapping() const
{
    const State &state = *m_state;
    // The count is taken as it stands at the call, so this belongs after the last band. Other
    // kinds need no mapping and give an empty string.
    return state.layout.kind == Kind::Floating ? FloatPlanes::givenMapping(state.range, state.clamped) : QString();
}
