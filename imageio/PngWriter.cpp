#include "imageio/PngWriter.h"

#include "base/Parallel.h"
#include "imageio/SampleLayout.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QImage>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <vector>

namespace {

// Room for the final empty block of a flush beyond what deflateBound counts.
constexpr size_t kFlushSlack = 64;

// zlib's match search (deflateTune's good, lazy, nice and chain lengths).
struct MatchSearch {
    int good;
    int lazy;
    int nice;
    int chain;
};

// The default level's search for rows whose mean filtered residual per byte is `residual`.
// Smooth maps (gradients, soft masks) leave small residuals and long repeats, which a longer
// search finds cheaply and which level 4 misses: on 4096² packed gradients it makes the file
// 5 to 15 % smaller. On noisy rows the longer search costs time for almost nothing, so they
// keep level 4's own.
std::optional<MatchSearch> searchForResidual(double residual)
{
    if (residual < 0.1)
        return MatchSearch{8, 16, 128, 64};
    if (residual < 0.5)
        return MatchSearch{8, 16, 128, 32};
    return std::nullopt;
}

// The zlib stream header; its level hint follows the level, its check bits make it a
// multiple of 31 as the format requires.
QByteArray zlibHeader(int level)
{
    const char hint = level <= 1 ? '\x01' : level <= 5 ? '\x5E' : level == 6 ? '\x9C' : '\xDA';
    return QByteArray("\x78", 1) + hint;
}

template<typename T>
std::unique_ptr<T[]> allocate(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// PNG's colour type for gray, RGB and RGBA.
char colourTypeOf(const SampleLayout &layout)
{
    return layout.channels == 1 ? 0 : layout.channels == 3 ? 2 : 6;
}

// One row of the image as PNG stores it. 8-bit rows are the image's own bytes; 16-bit
// samples are written big-endian, and RGBX64 pixels lose their unused fourth component.
class RowBytes
{
public:
    explicit RowBytes(const SampleLayout &layout)
        : m_layout(layout), m_count(size_t(layout.image.width()) * size_t(layout.bytesPerPixel()))
    {
        if (layout.bitsPerSample == 16) {
            m_rows[0] = allocate<unsigned char>(m_count);
            m_rows[1] = allocate<unsigned char>(m_count);
        }
    }

    bool isValid() const { return m_layout.bitsPerSample == 8 || (m_rows[0] && m_rows[1]); }

    // Row `y`; valid until row y + 2 is asked for, so a row and the one before it can be
    // read together.
    const unsigned char *row(int y)
    {
        const unsigned char *bytes = m_layout.image.constScanLine(y);
        if (m_layout.bitsPerSample == 8)
            return bytes;
        const size_t slot = size_t(y & 1);
        if (m_rowOf[slot] == y)
            return m_rows[slot].get();
        m_rowOf[slot] = y;
        const quint16 *samples = reinterpret_cast<const quint16 *>(bytes);
        const int stride = m_layout.stride;
        unsigned char *out = m_rows[slot].get();
        const int width = m_layout.image.width();
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < m_layout.channels; ++c, out += 2)
                qToBigEndian(samples[x * stride + c], out);
        }
        return m_rows[slot].get();
    }

private:
    const SampleLayout &m_layout;
    size_t m_count;
    std::unique_ptr<unsigned char[]> m_rows[2];
    int m_rowOf[2] = {-1, -1};
};

unsigned absoluteSum(const unsigned char *bytes, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

unsigned char paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// Applies filter `type` to one row: out[0] is the type, then the filtered bytes.
void filterRow(int type, const unsigned char *row, const unsigned char *previous, size_t count, int step,
               unsigned char *out)
{
    out[0] = static_cast<unsigned char>(type);
    unsigned char *filtered = out + 1;
    const size_t lead = std::min(count, size_t(step));
    switch (type) {
    case 0:
        std::copy(row, row + count, filtered);
        break;
    case 1:
        std::copy(row, row + lead, filtered);
        for (size_t i = lead; i < count; ++i)
            filtered[i] = static_cast<unsigned char>(row[i] - row[i - step]);
        break;
    case 2:
        for (size_t i = 0; i < count; ++i)
            filtered[i] = static_cast<unsigned char>(row[i] - previous[i]);
        break;
    case 3:
        for (size_t i = 0; i < lead; ++i)
            filtered[i] = static_cast<unsigned char>(row[i] - (previous[i] >> 1));
        for (size_t i = lead; i < count; ++i)
            filtered[i] = static_cast<unsigned char>(row[i] - ((row[i - step] + previous[i]) >> 1));
        break;
    default:
        for (size_t i = 0; i < lead; ++i)
            filtered[i] = static_cast<unsigned char>(row[i] - previous[i]);
        for (size_t i = lead; i < count; ++i)
            filtered[i] = static_cast<unsigned char>(row[i] - paeth(row[i - step], previous[i], previous[i - step]));
        break;
    }
}

// Filters rows with the filter whose output has the smallest sum of absolute values,
// the choice good encoders make per row.
class RowFilter
{
public:
    RowFilter(size_t rowBytes, int step)
        : m_rowBytes(rowBytes), m_step(step), m_best(allocate<unsigned char>(rowBytes + 1)),
          m_trial(allocate<unsigned char>(rowBytes + 1)), m_zeros(allocate<unsigned char>(rowBytes))
    {
        if (m_zeros)
            std::fill(m_zeros.get(), m_zeros.get() + rowBytes, 0);
    }

    bool isValid() const { return m_best && m_trial && m_zeros; }

    // The filtered row (type byte first, rowBytes + 1 bytes); `previous` may be null.
    const unsigned char *filter(const unsigned char *row, const unsigned char *previous)
    {
        const unsigned char *above = previous ? previous : m_zeros.get();
        m_bestSum = ~0u;
        for (int type = 0; type <= 4; ++type) {
            filterRow(type, row, above, m_rowBytes, m_step, m_trial.get());
            const unsigned sum = absoluteSum(m_trial.get() + 1, m_rowBytes);
            if (sum < m_bestSum) {
                m_bestSum = sum;
                std::swap(m_best, m_trial);
            }
        }
        return m_best.get();
    }

    // The sum of absolute values of the last row filtered.
    unsigned residual() const { return m_bestSum; }

private:
    size_t m_rowBytes;
    int m_step;
    std::unique_ptr<unsigned char[]> m_best;
    std::unique_ptr<unsigned char[]> m_trial;
    std::unique_ptr<unsigned char[]> m_zeros;
    unsigned m_bestSum = 0;
};

// One horizontal band of rows, compressed on its own into raw deflate data that ends
// on a full flush (or, for the last band, ends the stream).
struct Strip {
    int firstRow = 0;
    int rowCount = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    uLong adler = 1;
    bool ok = false;
};

class StripEncoder
{
public:
    StripEncoder(const SampleLayout &layout, PngWriter::Compression compression)
        : m_layout(layout), m_rowBytes(size_t(layout.image.width()) * size_t(layout.bytesPerPixel())),
          m_step(layout.bytesPerPixel()), m_level(PngWriter::zlibLevel(compression)),
          m_searchByResidual(compression == PngWriter::Compression::Default)
    {
    }

    size_t rowBytes() const { return m_rowBytes; }
    int level() const { return m_level; }

    void encode(Strip &strip) const
    {
        RowFilter filter(m_rowBytes, m_step);
        RowBytes rows(m_layout);
        z_stream stream{};
        if (!filter.isValid() || !rows.isValid() || deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) != Z_OK)
            return;
        if (m_searchByResidual) {
            if (const std::optional<MatchSearch> search = searchForResidual(meanResidual(strip, filter, rows)))
                deflateTune(&stream, search->good, search->lazy, search->nice, search->chain);
        }
        const uLong input = uLong((m_rowBytes + 1) * size_t(strip.rowCount));
        const size_t capacity = deflateBound(&stream, input) + kFlushSlack;
        strip.data = allocate<unsigned char>(capacity);
        strip.ok = strip.data && deflateRows(stream, strip, filter, rows, capacity);
        strip.size = capacity - stream.avail_out;
        deflateEnd(&stream);
    }

private:
    // Rows sampled for the strip's mean filtered residual per byte: one in kResidualSampling.
    static constexpr int kResidualSampling = 16;

    double meanResidual(const Strip &strip, RowFilter &filter, RowBytes &rows) const
    {
        double sum = 0;
        int sampled = 0;
        for (int y = strip.firstRow + 1; y < strip.firstRow + strip.rowCount; y += kResidualSampling, ++sampled) {
            const unsigned char *previous = rows.row(y - 1);
            filter.filter(rows.row(y), previous);
            sum += filter.residual();
        }
        return sampled > 0 ? sum / sampled / double(m_rowBytes) : 0;
    }

    bool deflateRows(z_stream &stream, Strip &strip, RowFilter &filter, RowBytes &rows, size_t capacity) const
    {
        stream.next_out = strip.data.get();
        stream.avail_out = uInt(capacity);
        for (int y = strip.firstRow; y < strip.firstRow + strip.rowCount; ++y) {
            const unsigned char *previous = y > 0 ? rows.row(y - 1) : nullptr;
            const unsigned char *filtered = filter.filter(rows.row(y), previous);
            strip.adler = adler32(strip.adler, filtered, uInt(m_rowBytes + 1));
            stream.next_in = const_cast<unsigned char *>(filtered);
            stream.avail_in = uInt(m_rowBytes + 1);
            if (deflate(&stream, Z_NO_FLUSH) != Z_OK || stream.avail_in != 0)
                return false;
        }
        return deflate(&stream, strip.last ? Z_FINISH : Z_FULL_FLUSH) == (strip.last ? Z_STREAM_END : Z_OK);
    }

    const SampleLayout &m_layout;
    size_t m_rowBytes;
    int m_step;
    int m_level;
    bool m_searchByResidual;
};

std::vector<Strip> planStrips(int height, size_t rowBytes)
{
    const int rowsPerStrip = int(std::clamp<size_t>(PngWriter::kStripBytes / (rowBytes + 1), 1, size_t(height)));
    std::vector<Strip> strips;
    strips.reserve(size_t((height + rowsPerStrip - 1) / rowsPerStrip));
    for (int y = 0; y < height; y += rowsPerStrip) {
        Strip strip;
        strip.firstRow = y;
        strip.rowCount = std::min(rowsPerStrip, height - y);
        strips.push_back(std::move(strip));
    }
    strips.back().last = true;
    return strips;
}

// Tells the listener of each strip encoded, from whichever thread encoded it, one call at a
// time; once it says stop, no strip is begun.
class StripProgress
{
public:
    StripProgress(const Progress &progress, int total) : m_progress(progress), m_total(total) {}

    void start() { tell(0); }
    void stripDone() { tell(1); }
    bool stopped() const { return m_stopped; }

private:
    void tell(int strips)
    {
        if (!m_progress)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done += strips;
        if (!m_progress(m_done, m_total))
            m_stopped = true;
    }

    const Progress &m_progress;
    const int m_total;
    std::mutex m_mutex;
    int m_done = 0;
    std::atomic<bool> m_stopped{false};
};

// Encodes every strip, sharing them out over the cores; cancelled if the listener said stop.
Result encodeStrips(const StripEncoder &encoder, std::vector<Strip> &strips, const Progress &progress,
                    const QString &noMemory)
{
    StripProgress told(progress, int(strips.size()));
    told.start();
    Parallel::forEachIndex(int(strips.size()), QThread::idealThreadCount(), [&](int index) {
        if (told.stopped())
            return;
        encoder.encode(strips[size_t(index)]);
        told.stripDone();
    });
    if (told.stopped())
        return Result::cancelled();
    const bool encoded = std::all_of(strips.begin(), strips.end(), [](const Strip &strip) { return strip.ok; });
    return encoded ? Result() : Result::failure(noMemory);
}

uLong streamChecksum(const std::vector<Strip> &strips, size_t rowBytes)
{
    uLong adler = 1;
    for (const Strip &strip : strips)
        adler = adler32_combine(adler, strip.adler, z_off_t((rowBytes + 1) * size_t(strip.rowCount)));
    return adler;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Writes one chunk whose data is the concatenation of `parts`.
bool writeChunk(QIODevice *device, const char *type, std::initializer_list<QByteArrayView> parts)
{
    qsizetype length = 0;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    for (QByteArrayView part : parts) {
        if (part.isEmpty())
            continue; // zlib's crc32 of a null buffer restarts the sum
        length += part.size();
        crc = crc32(crc, reinterpret_cast<const Bytef *>(part.data()), uInt(part.size()));
    }
    if (device->write(bigEndian(quint32(length))) != 4 || device->write(type, 4) != 4)
        return false;
    for (QByteArrayView part : parts) {
        if (device->write(part.data(), part.size()) != part.size())
            return false;
    }
    return device->write(bigEndian(quint32(crc))) == 4;
}

QByteArray headerData(const SampleLayout &layout)
{
    QByteArray data = bigEndian(quint32(layout.image.width())) + bigEndian(quint32(layout.image.height()));
    data.append(char(layout.bitsPerSample));
    data.append(colourTypeOf(layout));
    data.append(3, '\0');
    return data;
}

bool writeDensity(QIODevice *device, const QImage &image)
{
    if (image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0)
        return true;
    const QByteArray data = bigEndian(quint32(image.dotsPerMeterX())) + bigEndian(quint32(image.dotsPerMeterY()))
        + QByteArray(1, '\x01');
    return writeChunk(device, "pHYs", {data});
}

// One IDAT chunk per strip: the zlib header before the first, the checksum after the last.
bool writeImageData(QIODevice *device, const std::vector<Strip> &strips, const QByteArray &header, uLong adler)
{
    const QByteArray trailer = bigEndian(quint32(adler));
    for (size_t i = 0; i < strips.size(); ++i) {
        const QByteArrayView data(strips[i].data.get(), qsizetype(strips[i].size));
        const QByteArrayView before = i == 0 ? QByteArrayView(header) : QByteArrayView();
        const QByteArrayView after = strips[i].last ? QByteArrayView(trailer) : QByteArrayView();
        if (!writeChunk(device, "IDAT", {before, data, after}))
            return false;
    }
    return true;
}

} // namespace

// zlib levels, measured on filtered texture rows with the filtered-data strategy:
// level 4 compresses them smaller than level 6 does, at a quarter of its time.
int PngWriter::zlibLevel(Compression compression)
{
    switch (compression) {
    case Compression::Fast:
        return 1;
    case Compression::Small:
        return 9;
    case Compression::Default:
        break;
    }
    return 4;
}

Result PngWriter::write(QIODevice *device, const QImage &image, Compression compression, const Progress &progress)
{
    if (image.isNull())
        return Result::failure(QStringLiteral("there is no image to write"));
    const SampleLayout layout = SampleLayout::of(image);
    const QString noMemory = QStringLiteral("not enough memory to encode a %1 x %2 PNG").arg(image.width()).arg(image.height());
    if (layout.image.isNull())
        return Result::failure(noMemory);
    const StripEncoder encoder(layout, compression);
    std::vector<Strip> strips = planStrips(layout.image.height(), encoder.rowBytes());
    if (const Result encoded = encodeStrips(encoder, strips, progress, noMemory); !encoded)
        return encoded;
    const bool written = device->write("\x89PNG\r\n\x1a\n", 8) == 8
        && writeChunk(device, "IHDR", {headerData(layout)})
        && writeDensity(device, image)
        && writeImageData(device, strips, zlibHeader(encoder.level()), streamChecksum(strips, encoder.rowBytes()))
        && writeChunk(device, "IEND", {});
    return written ? Result() : Result::failure(device->errorString());
}
