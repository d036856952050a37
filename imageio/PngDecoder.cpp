#include "imageio/PngDecoder.h"

#include "base/DeviceBytes.h"
#include "base/ImageAllocator.h"

#include <QIODevice>
#include <QImageReader>
#include <QSysInfo>
#include <QtEndian>

#include <png.h>

#include <csetjmp>
#include <cstring>

// libpng leaves a failure by longjmp. Every function that sets the jump holds only plain
// values, and so do the callbacks between it and libpng's error: the jump skips no destructor.

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSignatureSize = 8;
constexpr int kMaxColours = 256;

// What libpng's callbacks reach.
struct Source
{
    QIODevice *device = nullptr;
    qint64 size = 0; // the device's, asked once: the end chunk's reads look at it
    bool readingEnd = false;
    // A look at the header keeps its words to itself: the read that follows says them.
    bool quiet = false;
    char error[256] = {};
};

// The error is the failure's reason, and reaches the message handler like a warning.
void failWith(png_structp png, png_const_charp message)
{
    auto *source = static_cast<Source *>(png_get_error_ptr(png));
    if (!source->quiet)
        qWarning("libpng error: %s", message);
    qstrncpy(source->error, message, sizeof source->error);
    png_longjmp(png, 1);
}

void warnWith(png_structp png, png_const_charp message)
{
    if (!static_cast<Source *>(png_get_error_ptr(png))->quiet)
        qWarning("libpng warning: %s", message);
}

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    QIODevice *device = source->device;
    // Some writers leave out the end chunk's checksum; the toolkit's reader supplies it, and
    // so do we, so that such files read as they always have.
    if (source->readingEnd && length == 4 && !device->isSequential() && source->size - device->pos() < 4) {
        static const png_byte endChecksum[4] = {0xAE, 0x42, 0x60, 0x82};
        std::memcpy(data, endChecksum, sizeof endChecksum);
        device->seek(device->size());
        return;
    }
    while (length > 0) {
        const qint64 got = device->read(reinterpret_cast<char *>(data), qint64(length));
        if (got <= 0)
            png_error(png, "unexpected end of file");
        data += got;
        length -= size_t(got);
    }
}

// One libpng read, freed however it ends.
class PngRead
{
public:
    explicit PngRead(Source *source)
        : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, source, failWith, warnWith)),
          info(png ? png_create_info_struct(png) : nullptr)
    {
        if (!png)
            return;
        png_set_read_fn(png, source, readBytes);
        // Accepts the over-long zlib distances some writers produce, as the toolkit's reader does.
        png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
        // Text is never used: libpng skips it instead of keeping every chunk of it, which a
        // file of millions of text chunks would make slow.
        static const png_byte kText[] = "tEXt\0zTXt\0iTXt";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kText, 3);
    }
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
    PngRead(const PngRead &) = delete;
    PngRead &operator=(const PngRead &) = delete;

    bool ok() const { return png && info; }

    png_structp png;
    png_infop info;
};

// How the rows come out of libpng: the image format and colour table the toolkit's reader
// chooses for each colour type and depth, and the transforms that fill it.
struct Layout
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    QImage::Format format = QImage::Format_Invalid;
    int passes = 1;
    int colourCount = 0;
    QRgb colours[kMaxColours] = {};
    // Indexed pixels past the colour table read as the first colour.
    bool checkIndices = false;
};

bool littleEndian()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

bool transparency(png_structp png, png_infop info)
{
    return png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

// The gray value the tRNS chunk makes transparent, or -1.
int transparentGray(png_structp png, png_infop info)
{
    png_color_16p colour = nullptr;
    return png_get_tRNS(png, info, nullptr, nullptr, &colour) && colour ? colour->gray : -1;
}

void chooseGray(png_structp png, png_infop info, int depth, Layout *layout)
{
    if (depth == 1) {
        // Mono's bit 1 is black: the file's white is index 0.
        png_set_invert_mono(png);
        layout->format = QImage::Format_Mono;
        layout->colourCount = 2;
        const int transparent = transparentGray(png, info);
        layout->colours[0] = qRgba(255, 255, 255, transparent == 1 ? 0 : 255);
        layout->colours[1] = qRgba(0, 0, 0, transparent == 0 ? 0 : 255);
        return;
    }
    if (depth == 16 && !transparency(png, info)) {
        layout->format = QImage::Format_Grayscale16;
        if (littleEndian())
            png_set_swap(png);
        return;
    }
    if (depth == 16) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        layout->format = QImage::Format_RGBA64;
        if (littleEndian())
            png_set_swap(png);
        return;
    }
    if (depth == 8 && !transparency(png, info)) {
        layout->format = QImage::Format_Grayscale8;
        return;
    }
    if (depth < 8)
        png_set_packing(png);
    layout->format = QImage::Format_Indexed8;
    layout->colourCount = depth < 8 ? 1 << depth : kMaxColours;
    for (int i = 0; i < layout->colourCount; ++i) {
        const int level = i * 255 / (layout->colourCount - 1);
        layout->colours[i] = qRgb(level, level, level);
    }
    const int transparent = transparentGray(png, info);
    if (transparent >= 0 && transparent < layout->colourCount)
        layout->colours[transparent] = 0;
}

void choosePalette(png_structp png, png_infop info, int depth, int entries, png_const_colorp palette,
                   Layout *layout)
{
    if (depth != 1)
        png_set_packing(png);
    layout->format = depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    layout->colourCount = depth == 1 ? 2 : entries;
    // A one-colour palette leaves a Mono image's second colour as the toolkit's default.
    layout->colours[0] = qRgb(0, 0, 0);
    layout->colours[1] = qRgb(255, 255, 255);
    layout->checkIndices = depth != 1;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    for (int i = 0; i < qMin(entries, layout->colourCount); ++i) {
        const int alpha = alphas && i < alphaCount ? alphas[i] : 255;
        layout->colours[i] = qRgba(palette[i].red, palette[i].green, palette[i].blue, alpha);
    }
}

// Sixteen bits a sample, colour or gray with alpha: 64-bit pixels, the fourth sample filled
// where the file has no alpha. A transparent colour becomes alpha: the toolkit's reader
// leaves 48-bit pixels in its 64-bit image there, which scrambles every pixel.
void chooseDeep(png_structp png, png_infop info, int colourType, Layout *layout)
{
    layout->format = QImage::Format_RGBA64;
    if (!(colourType & PNG_COLOR_MASK_ALPHA)) {
        if (transparency(png, info)) {
            png_set_tRNS_to_alpha(png);
        } else {
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
            layout->format = QImage::Format_RGBX64;
        }
    }
    if (!(colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (littleEndian())
        png_set_swap(png);
}

// Eight bits a sample, colour or gray with alpha: 32-bit pixels in the toolkit's byte order.
void chooseColour(png_structp png, png_infop info, int colourType, Layout *layout)
{
    png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    layout->format = QImage::Format_ARGB32;
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency(png, info)) {
        png_set_filler(png, 0xFF, littleEndian() ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
        layout->format = QImage::Format_RGB32;
    }
    if (littleEndian())
        png_set_bgr(png);
    else
        png_set_swap_alpha(png);
}

void chooseLayout(png_structp png, png_infop info, Layout *layout)
{
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &layout->width, &layout->height, &depth, &colourType, nullptr, nullptr, nullptr);
    png_colorp palette = nullptr;
    int entries = 0;
    if (colourType == PNG_COLOR_TYPE_GRAY)
        chooseGray(png, info, depth, layout);
    else if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &entries) && entries <= kMaxColours)
        choosePalette(png, info, depth, entries, palette, layout);
    else if (depth == 16)
        chooseDeep(png, info, colourType, layout);
    else
        chooseColour(png, info, colourType, layout);
}

// The header chunks, up to the image data, and the layout they lead to; false with
// libpng's reason in the source.
bool prepareRows(const PngRead &read, Layout *layout)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_read_info(read.png, read.info);
    chooseLayout(read.png, read.info, layout);
    layout->passes = png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    return true;
}

// The next rows of one pass straight into the image, and after the last of them the chunks
// after the image data.
bool readRows(const PngRead &read, uchar *bits, qsizetype bytesPerLine, int count, bool last, Source *source)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    for (int y = 0; y < count; ++y)
        png_read_row(read.png, bits + qsizetype(y) * bytesPerLine, nullptr);
    if (!last)
        return true;
    source->readingEnd = true;
    png_read_end(read.png, nullptr);
    return true;
}

void clampIndices(uchar *bits, qsizetype bytesPerLine, int width, int height, int colours)
{
    for (int y = 0; y < height; ++y) {
        uchar *row = bits + qsizetype(y) * bytesPerLine;
        for (int x = 0; x < width; ++x) {
            if (row[x] >= colours)
                row[x] = 0;
        }
    }
}

bool withinAllocationLimit(const Layout &layout)
{
    const qint64 bytesPerLine = (qint64(layout.width) * QImage::toPixelFormat(layout.format).bitsPerPixel() + 31) / 32 * 4;
    return bytesPerLine * layout.height <= qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

} // namespace

struct PngDecoder::State
{
    explicit State(QIODevice *device) : read(&source)
    {
        source.device = device;
        source.size = device->size();
    }

    Source source;
    PngRead read;
    Layout layout;
    qint64 rowsRead = 0;
};

PngDecoder::PngDecoder(QIODevice *device) : m_state(std::make_unique<State>(device)) {}

PngDecoder::~PngDecoder() = default;

bool PngDecoder::canDecode(QIODevice *device)
{
    return device->peek(kSignatureSize) == QByteArray::fromRawData(kSignature, kSignatureSize);
}

PngDecoder::Header PngDecoder::header(QIODevice *device)
{
    if (!canDecode(device) || device->isSequential())
        return {};
    const qint64 start = device->pos();
    Header header;
    {
        PngDecoder decoder(device);
        decoder.m_state->source.quiet = true;
        if (decoder.start())
            header = {decoder.size(), decoder.format(), decoder.m_state->layout.passes > 1};
    }
    device->seek(start);
    return header;
}

Result PngDecoder::truncation(QIODevice *device, qint64 start)
{
    DeviceBytes::Forward bytes(device);
    const qint64 end = device->size();
    for (qint64 at = start + 8; at + 8 <= end;) {
        const QByteArray chunk = bytes.at(at, 8);
        if (chunk.size() < 8)
            break;
        if (chunk.mid(4, 4) == "IEND")
            return Result();
        at += 12 + qint64(qFromBigEndian<quint32>(chunk.constData()));
    }
    return Result::failure(QStringLiteral("Truncated PNG file: no end chunk"));
}

Result PngDecoder::decode(QIODevice *device, QImage *image)
{
    PngDecoder decoder(device);
    if (const Result started = decoder.start(); !started)
        return started;
    const Layout &layout = decoder.m_state->layout;
    if (!withinAllocationLimit(layout))
        return Result::failure(QStringLiteral("a %1 x %2 PNG is over the reader's allocation limit")
                                   .arg(layout.width)
                                   .arg(layout.height));
    QImage decoded = ImageAllocator::allocate(decoder.size(), layout.format);
    if (decoded.isNull())
        return Result::failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(layout.width).arg(layout.height));
    if (!decoder.colours().isEmpty())
        decoded.setColorTable(decoder.colours());
    for (int pass = 0; pass < layout.passes; ++pass) {
        if (const Result read = decoder.readRows(decoded.bits(), decoded.bytesPerLine(), int(layout.height)); !read)
            return read;
    }
    *image = decoded;
    return Result();
}

Result PngDecoder::start()
{
    State &state = *m_state;
    if (!state.read.ok())
        return Result::failure(QStringLiteral("not enough memory to start reading a PNG"));
    if (!prepareRows(state.read, &state.layout))
        return Result::failure(QString::fromLatin1(state.source.error));
    return Result();
}

QSize PngDecoder::size() const
{
    return QSize(int(m_state->layout.width), int(m_state->layout.height));
}

QImage::Format PngDecoder::format() const
{
    return m_state->layout.format;
}

QList<QRgb> PngDecoder::colours() const
{
    const Layout &layout = m_state->layout;
    return QList<QRgb>(layout.colours, layout.colours + layout.colourCount);
}

Result PngDecoder::readRows(uchar *bits, qsizetype bytesPerLine, int count)
{
    State &state = *m_state;
    const Layout &layout = state.layout;
    state.rowsRead += count;
    const bool last = state.rowsRead == qint64(layout.height) * layout.passes;
    if (!::readRows(state.read, bits, bytesPerLine, count, last, &state.source))
        return Result::failure(QString::fromLatin1(state.source.error));
    if (layout.checkIndices)
        clampIndices(bits, bytesPerLine, int(layout.width), count, layout.colourCount);
    return Result();
}
