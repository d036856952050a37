/*
 * Turns a TGA stream into Qt image rows in three layers: ByteStream buffers the device, FileRows
 * undoes run-length packets into one row of file bytes, and RowConverter turns that row into image
 * pixels. start() must succeed before readRows(), since it checks the header, moves past the
 * identification and colour map, and builds the row layers in State. decode() runs the whole
 * sequence for one image; a caller holding an instance can take rows in batches and, in a raw file
 * on a seekable device, jump between them with seekRow(). The static queries only peek at the
 * header.
 */
#include "imageio/TgaDecoder.h"

#include <QIODevice>
#include <QImageIOHandler>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHeaderSize = 18;
// A packet's head byte keeps the length less one in seven bits, so 128 pixels is the longest
// packet.
constexpr int kMaxRunLength = 128;
constexpr qint64 kBufferSize = 64 * 1024;
// Gives State a header before start() has read the real one; size() is then 0 x 0.
constexpr uchar kBlankHeader[kHeaderSize] = {};

enum ImageKind { ColourMapped = 1, TrueColour = 2, Grayscale = 3 };

// Put together byte by byte, so neither the host's byte order nor the alignment matters: 0x00 0x04
// gives 1024.
int littleEndian16(const uchar *at)
{
    return at[0] | (at[1] << 8);
}

// The header's fields as the file claims them, unchecked. isSupported() has to accept them before
// they size a buffer or choose a conversion.
struct Header
{
    // `bytes` must hold all 18 header bytes. Bytes 8 to 11, the image's origin, are not kept.
    explicit Header(const uchar *bytes)
        : idLength(bytes[0]), colourMapType(bytes[1]), imageType(bytes[2]),
          mapFirst(littleEndian16(bytes + 3)), mapLength(littleEndian16(bytes + 5)),
          mapEntryBits(bytes[7]), width(littleEndian16(bytes + 12)),
          height(littleEndian16(bytes + 14)), pixelBits(bytes[16]), descriptor(bytes[17])
    {
    }

    // Type 10 is 8 + 2: the low bits say true colour, bit 3 says run-length. This holds only for
    // types isSupported() accepts, as 33 would also give 1 here.
    ImageKind kind() const { return ImageKind(imageType & 7); }
    bool runLength() const { return imageType & 8; }
    int alphaBits() const { return descriptor & 0x0F; }
    bool rightToLeft() const { return descriptor & 0x10; }
    bool topDown() const { return descriptor & 0x20; }
    // Rounded up, so a 15-bit pixel takes 2 bytes.
    int bytesPerPixel() const { return (pixelBits + 7) / 8; }
    int mapEntryBytes() const { return (mapEntryBits + 7) / 8; }
    // 64-bit, because 65535 x 65535 pixels do not fit in an int.
    qint64 pixelCount() const { return qint64(width) * height; }
    // A 32-bit pixel's fourth byte is alpha even where the descriptor claims no alpha bits,
    // as other readers take it: a packed texture must not lose a channel.
    bool pixelsCarryAlpha() const { return pixelBits == 32 || (pixelBits == 16 && alphaBits() > 0); }
    // A 16-bit map entry is taken as opaque whatever its top bit says, unlike a 16-bit pixel.
    bool mapCarriesAlpha() const { return mapEntryBits == 32; }

    int idLength;
    int colourMapType;
    int imageType;
    int mapFirst;
    int mapLength;
    int mapEntryBits;
    int width;
    int height;
    int pixelBits;
    int descriptor;
};

// The image types the format has: none, the three kinds raw and run-length, and the two
// Huffman-coded ones.
bool isTgaImageType(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
    case 32:
    case 33:
        return true;
    default:
        return false;
    }
}

bool isColourDepth(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The gate the rest of the decoder relies on: once it passes, the image has pixels, a pixel takes
// 1 to 4 bytes, and a colour-mapped image has a map with entries colourOf() can read. A
// true-colour or grayscale file may still carry a map, which start() skips.
bool isSupported(const Header &header)
{
    if (header.width == 0 || header.height == 0 || header.colourMapType > 1)
        return false;
    switch (header.imageType) {
    case 1:
    case 9:
        return header.colourMapType == 1 && header.pixelBits == 8 && header.mapLength > 0
            && isColourDepth(header.mapEntryBits);
    case 2:
    case 10:
        return isColourDepth(header.pixelBits);
    case 3:
    case 11:
        return header.pixelBits == 8;
    default:
        return false;
    }
}

// The fewest bytes the rest of the file can hold, so a short file claiming a huge
// image is refused before anything is allocated.
qint64 minimumDataSize(const Header &header)
{
    // Counted for other kinds of image too, since an unused map still stands before the pixels.
    const qint64 map = header.colourMapType ? qint64(header.mapLength) * header.mapEntryBytes() : 0;
    // The best case is full repeat packets, each a head byte and one pixel: 1000 pixels of 24 bits
    // need at least (1000 + 127) / 128 = 8 packets of 4 bytes, so 32 bytes.
    const qint64 pixels = header.runLength()
        ? (header.pixelCount() + kMaxRunLength - 1) / kMaxRunLength * (1 + header.bytesPerPixel())
        : header.pixelCount() * header.bytesPerPixel();
    return header.idLength + map + pixels;
}

// Reads one pixel or map entry, stored blue first. Without `alpha` the result is fully opaque,
// which the RGB32 images rely on.
QRgb colourOf(const uchar *at, int bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16: {
        const int value = littleEndian16(at);
        // Repeats the top bits in the low ones so the full range is reached: 31 becomes 248 | 7 =
        // 255, and 0 stays 0.
        const auto expand = [](int five) { return (five << 3) | (five >> 2); };
        // The top bit is the whole alpha channel: set is opaque, clear is transparent.
        const int a = alpha && !(value & 0x8000) ? 0 : 255;
        return qRgba(expand((value >> 10) & 31), expand((value >> 5) & 31), expand(value & 31), a);
    }
    case 24:
        return qRgb(at[2], at[1], at[0]);
    default:
        return qRgba(at[2], at[1], at[0], alpha ? at[3] : 255);
    }
}

// Reads the device through a buffer, failing on the first byte that is not there.
class ByteStream
{
public:
    explicit ByteStream(QIODevice *device) : m_device(device) {}

    // All or nothing for the caller: on false, `out` may already hold part of the bytes. A request
    // may be larger than the buffer, as the loop refills it as often as needed.
    bool read(uchar *out, qint64 count)
    {
        while (count > 0) {
            if (m_position == m_buffer.size() && !refill())
                return false;
            const qint64 taken = std::min(count, qint64(m_buffer.size()) - m_position);
            std::memcpy(out, m_buffer.constData() + m_position, size_t(taken));
            m_position += taken;
            out += taken;
            count -= taken;
        }
        return true;
    }

    // Forgets what is buffered: the device has been moved.
    void restart()
    {
        m_buffer.clear();
        m_position = 0;
    }

    // Reads and drops the bytes instead of seeking, so it works on a sequential device and notices
    // a file that ends too soon.
    bool skip(qint64 count)
    {
        uchar scratch[256];
        for (qint64 step = 0; count > 0; count -= step) {
            step = std::min<qint64>(count, sizeof scratch);
            if (!read(scratch, step))
                return false;
        }
        return true;
    }

private:
    // A short read is fine, since read() comes back for more; only an empty one, at the end or on
    // an error, counts as failure.
    bool refill()
    {
        m_buffer = m_device->read(kBufferSize);
        m_position = 0;
        return !m_buffer.isEmpty();
    }

    QIODevice *m_device;
    QByteArray m_buffer;
    qint64 m_position = 0;
};

// Hands out the file's rows in file order, raw or run-length decoded. Runs may cross
// rows, but none may reach past the last pixel of the image.
class FileRows
{
public:
    FileRows(ByteStream &stream, const Header &header)
        : m_stream(stream), m_runLength(header.runLength()), m_width(header.width),
          m_bytesPerPixel(header.bytesPerPixel()), m_unclaimedPixels(header.pixelCount())
    {
    }

    // Fills `row` with one row of undecoded pixels. What is left of a packet stays for the next
    // call: with a width of 100, a first packet of 128 fills this row and leaves 28 pixels for the
    // next.
    bool next(uchar *row)
    {
        if (!m_runLength)
            return m_stream.read(row, qint64(m_width) * m_bytesPerPixel);
        for (int x = 0; x < m_width;) {
            if (m_packetLeft == 0 && !startPacket())
                return false;
            const int count = std::min(m_packetLeft, m_width - x);
            if (!copyPacketPixels(row + x * m_bytesPerPixel, count))
                return false;
            m_packetLeft -= count;
            x += count;
        }
        return true;
    }

private:
    bool startPacket()
    {
        uchar head = 0;
        if (!m_stream.read(&head, 1))
            return false;
        m_packetLeft = (head & 0x7F) + 1;
        m_repeat = head & 0x80;
        // The whole packet is claimed when it starts, so one that would pass the image's last
        // pixel fails before any of it is copied.
        if (m_packetLeft > m_unclaimedPixels)
            return false;
        m_unclaimedPixels -= m_packetLeft;
        // A repeat packet has one pixel after its head, kept for copyPacketPixels(); a raw
        // packet's pixels stay in the stream until they are copied.
        return !m_repeat || m_stream.read(m_pixel, m_bytesPerPixel);
    }

    bool copyPacketPixels(uchar *out, int count)
    {
        if (!m_repeat)
            return m_stream.read(out, qint64(count) * m_bytesPerPixel);
        for (int i = 0; i < count; ++i, out += m_bytesPerPixel)
            std::memcpy(out, m_pixel, size_t(m_bytesPerPixel));
        return true;
    }

    ByteStream &m_stream;
    bool m_runLength;
    int m_width;
    int m_bytesPerPixel;
    qint64 m_unclaimedPixels;
    int m_packetLeft = 0;
    bool m_repeat = false;
    // Large enough because isSupported() admits no pixel over 32 bits.
    uchar m_pixel[4] = {};
};

// Converts the entries once, so that a colour-mapped pixel is then a plain lookup. The lengths are
// 16-bit fields, so the product stays small: at most 65535 x 4 bytes.
bool readColourMap(ByteStream &stream, const Header &header, QVector<QRgb> *map)
{
    const int entryBytes = header.mapEntryBytes();
    QByteArray bytes(header.mapLength * entryBytes, Qt::Uninitialized);
    auto *at = reinterpret_cast<uchar *>(bytes.data());
    if (!stream.read(at, bytes.size()))
        return false;
    map->resize(header.mapLength);
    for (int i = 0; i < header.mapLength; ++i)
        (*map)[i] = colourOf(at + i * entryBytes, header.mapEntryBits, header.mapCarriesAlpha());
    return true;
}

// Has to agree with what RowConverter writes: one byte a pixel for grayscale, one QRgb for the
// rest.
QImage::Format imageFormatOf(const Header &header)
{
    if (header.kind() == Grayscale)
        return QImage::Format_Grayscale8;
    const bool alpha = header.kind() == ColourMapped ? header.mapCarriesAlpha() : header.pixelsCarryAlpha();
    return alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

// Converts one row in file order into the image's scanline, mirrored for right-to-left files.
class RowConverter
{
public:
    RowConverter(const Header &header, const QVector<QRgb> &map) : m_header(header), m_map(map) {}

    bool convert(const uchar *row, uchar *scanLine) const
    {
        const int width = m_header.width;
        const int step = m_header.rightToLeft() ? -1 : 1;
        // A right-to-left row of 4 pixels is written to columns 3, 2, 1, 0.
        const int first = m_header.rightToLeft() ? width - 1 : 0;
        if (m_header.kind() == Grayscale) {
            for (int x = 0, out = first; x < width; ++x, out += step)
                scanLine[out] = row[x];
            return true;
        }
        // ARGB32 and RGB32 both store a pixel as one QRgb, so colourOf()'s result goes in as it
        // is.
        auto *pixels = reinterpret_cast<QRgb *>(scanLine);
        if (m_header.kind() == ColourMapped) {
            for (int x = 0, out = first; x < width; ++x, out += step) {
                // Pixel values count from the map's first index: with mapFirst 16, value 20 is
                // entry 4, and value 15 gives -1 and fails the row.
                const int index = row[x] - m_header.mapFirst;
                if (index < 0 || index >= m_map.size())
                    return false;
                pixels[out] = m_map[index];
            }
            return true;
        }
        const int bytesPerPixel = m_header.bytesPerPixel();
        const bool alpha = m_header.pixelsCarryAlpha();
        for (int x = 0, out = first; x < width; ++x, out += step)
            pixels[out] = colourOf(row + x * bytesPerPixel, m_header.pixelBits, alpha);
        return true;
    }

private:
    const Header &m_header;
    const QVector<QRgb> &m_map;
};

// Call it with the device just past the header, as minimumDataSize() leaves the header out. A
// sequential device cannot tell its length, so there a short file is found only when a read fails.
bool hasRoomFor(QIODevice *device, const Header &header)
{
    return device->isSequential() || device->bytesAvailable() >= minimumDataSize(header);
}

// Why isSupported() refuses a header, in the plainest words that fit: a file
// that is no TGA at all is not told that its "image type" is one Vantrel does not read.
QString refusalOf(const Header &header)
{
    // Goes from the least TGA-like header to the most, and the first match wins. The Huffman-coded
    // types 32 and 33 are known types, so with a sound map type and size they reach the last
    // message.
    if (header.imageType == 0)
        return QStringLiteral("the TGA file holds no image (type 0)");
    if (!isTgaImageType(header.imageType))
        return QStringLiteral("its header names no image type a TGA file has (type %1)").arg(header.imageType);
    if (header.colourMapType > 1)
        return QStringLiteral("its header names no colour map type a TGA file has (type %1)").arg(header.colourMapType);
    if (header.width == 0 || header.height == 0)
        return QStringLiteral("its header gives the image no pixels (%1 x %2)").arg(header.width).arg(header.height);
    return QStringLiteral("TGA image type %1 with %2 bits a pixel is not one Vantrel reads")
        .arg(header.imageType)
        .arg(header.pixelBits);
}

} // namespace

// The length is checked first, since Header reads all 18 bytes without looking.
bool TgaDecoder::canDecode(QIODevice *device)
{
    const QByteArray bytes = device->peek(kHeaderSize);
    return bytes.size() == kHeaderSize && isSupported(Header(reinterpret_cast<const uchar *>(bytes.constData())));
}

QSize TgaDecoder::size(QIODevice *device)
{
    const QByteArray bytes = device->peek(kHeaderSize);
    if (bytes.size() != kHeaderSize)
        return QSize();
    const Header header(reinterpret_cast<const uchar *>(bytes.constData()));
    return isSupported(header) ? QSize(header.width, header.height) : QSize();
}

// Does not ask whether the header is supported, so the answer means something only where size() is
// valid. A header cut short gives false.
bool TgaDecoder::bottomUp(QIODevice *device)
{
    const QByteArray bytes = device->peek(kHeaderSize);
    return bytes.size() == kHeaderSize && !Header(reinterpret_cast<const uchar *>(bytes.constData())).topDown();
}

bool TgaDecoder::runLength(QIODevice *device)
{
    const QByteArray bytes = device->peek(kHeaderSize);
    return bytes.size() == kHeaderSize && Header(reinterpret_cast<const uchar *>(bytes.constData())).runLength();
}

// What an instance keeps between calls. `rows` refers to `stream`, and `converter` to `header` and
// `map`, so State stays at one address on the heap, and the two are declared after what they refer
// to so that they are destroyed first.
struct TgaDecoder::State
{
    explicit State(QIODevice *device) : device(device), stream(device) {}

    QIODevice *device;
    Header header{kBlankHeader};
    ByteStream stream;
    QVector<QRgb> map;
    std::unique_ptr<FileRows> rows;
    std::unique_ptr<RowConverter> converter;
    // One row as the file stores it, reused for each row; its size is also the distance between
    // rows in a raw file.
    QByteArray row;
    qint64 pixelsAt = -1; // where the first row's bytes start, if the device can seek
};

TgaDecoder::TgaDecoder(QIODevice *device) : m_state(std::make_unique<State>(device)) {}

// Defined here because the unique_ptr needs the complete State to delete it.
TgaDecoder::~TgaDecoder() = default;

Result TgaDecoder::decode(QIODevice *device, QImage *image)
{
    TgaDecoder decoder(device);
    if (const Result started = decoder.start(); !started)
        return started;
    // Decoded into a local image, so a failure part of the way leaves the caller's untouched.
    QImage decoded;
    if (!QImageIOHandler::allocateImage(decoder.size(), decoder.format(), &decoded))
        return Result::failure(QStringLiteral("a %1 x %2 TGA is over the reader's allocation limit")
                                   .arg(decoder.size().width())
                                   .arg(decoder.size().height()));
    // File rows go straight to their final place. In a bottom-up image of 3 rows the first goes to
    // scanline 2, and the negative step takes the next ones to 1 and 0.
    const bool topDown = !decoder.startsAtBottom();
    uchar *first = decoded.scanLine(topDown ? 0 : decoded.height() - 1);
    const qsizetype step = topDown ? decoded.bytesPerLine() : -decoded.bytesPerLine();
    if (const Result read = decoder.readRows(first, step, decoded.height()); !read)
        return read;
    *image = decoded;
    return Result();
}

// Reads in the order the file is laid out: header, identification, colour map, pixels. The header
// is checked before anything is sized by it.
Result TgaDecoder::start()
{
    State &state = *m_state;
    QIODevice *device = state.device;
    const qint64 start = device->pos();
    const QByteArray bytes = device->read(kHeaderSize);
    if (bytes.size() != kHeaderSize)
        return Result::failure(QStringLiteral("TGA header cut short: %1 of %2 bytes").arg(bytes.size()).arg(kHeaderSize));
    const Header header(reinterpret_cast<const uchar *>(bytes.constData()));
    state.header = header;
    if (!isSupported(header))
        return Result::failure(refusalOf(header));
    if (!hasRoomFor(device, header))
        return Result::failure(QStringLiteral("Truncated TGA file: shorter than its header promises"));

    ByteStream &stream = state.stream;
    // From here on bytes come through the buffer, which reads ahead, so the device's own position
    // no longer says how far decoding has got.
    if (!stream.skip(header.idLength))
        return Result::failure(QStringLiteral("Truncated TGA file: the image identification is cut short"));
    // A map the pixels do not use must still be passed over, or its bytes would be read as the
    // first pixels.
    if (header.kind() == ColourMapped) {
        if (!readColourMap(stream, header, &state.map))
            return Result::failure(QStringLiteral("TGA colour map is cut short or out of range"));
    } else if (header.colourMapType == 1 && !stream.skip(qint64(header.mapLength) * header.mapEntryBytes())) {
        return Result::failure(QStringLiteral("Truncated TGA file: the colour map is cut short"));
    }
    // Added up from the parts rather than taken from device->pos(), which is already past the
    // buffered bytes. With an 18-byte header at 0, 10 bytes of identification and 256 map entries
    // of 3 bytes, the pixels start at 796.
    if (!device->isSequential())
        state.pixelsAt = start + kHeaderSize + header.idLength
            + (header.colourMapType == 1 ? qint64(header.mapLength) * header.mapEntryBytes() : 0);
    // Given the members of State, not the local header: the converter keeps references that
    // outlive this call.
    state.rows = std::make_unique<FileRows>(stream, state.header);
    state.converter = std::make_unique<RowConverter>(state.header, state.map);
    state.row = QByteArray(header.width * header.bytesPerPixel(), Qt::Uninitialized);
    return Result();
}

QSize TgaDecoder::size() const
{
    return QSize(m_state->header.width, m_state->header.height);
}

QImage::Format TgaDecoder::format() const
{
    return imageFormatOf(m_state->header);
}

bool TgaDecoder::startsAtBottom() const
{
    return !m_state->header.topDown();
}

// Needs a successful start(), which creates the row reader and converter. Each call goes on where
// the last one stopped; if a row fails, the rows before it have already been written to `bits`.
Result TgaDecoder::readRows(uchar *bits, qsizetype bytesPerLine, int count)
{
    State &state = *m_state;
    auto *rowBytes = reinterpret_cast<uchar *>(state.row.data());
    for (int y = 0; y < count; ++y) {
        if (!state.rows->next(rowBytes) || !state.converter->convert(rowBytes, bits + y * bytesPerLine))
            return Result::failure(
                QStringLiteral("Truncated or damaged TGA file: its pixel data ends early or runs past the image"));
    }
    return Result();
}

// `fileRow` counts in file order, so row 0 of a bottom-up file is the image's lowest. Run-length
// rows have no fixed length, so their place cannot be worked out.
bool TgaDecoder::seekRow(int fileRow)
{
    State &state = *m_state;
    if (state.header.runLength() || state.pixelsAt < 0)
        return false;
    // Without this the next read would return bytes buffered from the old position. Nothing else
    // needs resetting, as FileRows keeps no progress for raw files.
    state.stream.restart();
    return state.device->seek(state.pixelsAt + qint64(fileRow) * state.row.size());
}
