#include "imageio/PngRowWriter.h"

#include "base/Parallel.h"
#include "imageio/RowProgress.h"
#include "imageio/SampleLayout.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QImage>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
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
    int firstRow = 0; // in the staging area
    int rowCount = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    uLong adler = 1;
    bool ok = false;
};

// Rows one after another, rowBytes each, and the row above the first (null at the image's top).
struct StripRows {
    const unsigned char *first;
    const unsigned char *above;
    size_t rowBytes;

    const unsigned char *row(int index) const { return index < 0 ? above : first + size_t(index) * rowBytes; }
};

class StripEncoder
{
public:
    StripEncoder(size_t rowBytes, int step, PngWriter::Compression compression)
        : m_rowBytes(rowBytes), m_step(step), m_level(PngWriter::zlibLevel(compression)),
          m_searchByResidual(compression == PngWriter::Compression::Default)
    {
    }

    void encode(Strip &strip, const StripRows &rows) const
    {
        RowFilter filter(m_rowBytes, m_step);
        if (!filter.isValid())
            return;
        std::optional<MatchSearch> search;
        if (m_searchByResidual)
            search = searchForResidual(meanResidual(strip, filter, rows));
        const std::optional<int> strategy = strategyFor(strip, filter, rows, search);
        z_stream stream{};
        if (!strategy || !begin(stream, *strategy, search))
            return;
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
    // Filtered bytes from the middle of a strip its strategy is chosen on.
    static constexpr size_t kSampleBytes = 64 * 1024;

    // Deflate's ways with filtered rows, cheapest first: runs of one byte alone, no matches at
    // all, or the level's match search. Noisy rows leave matches too short to pay for
    // themselves, and Huffman coding alone is smaller and several times faster; smooth and
    // flat rows are mostly runs; only a repeated pattern needs the search, which then finds
    // its long matches quickly.
    static constexpr int kStrategies[] = {Z_RLE, Z_HUFFMAN_ONLY, Z_FILTERED};

    bool begin(z_stream &stream, int strategy, const std::optional<MatchSearch> &search) const
    {
        if (deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
            return false;
        if (search && strategy == Z_FILTERED)
            deflateTune(&stream, search->good, search->lazy, search->nice, search->chain);
        return true;
    }

    // The strategy that compresses a sample of the strip's rows smallest, the cheaper on a
    // tie; none when memory runs out.
    std::optional<int> strategyFor(const Strip &strip, RowFilter &filter, const StripRows &rows,
                                   const std::optional<MatchSearch> &search) const
    {
        const int count = int(std::clamp<size_t>(kSampleBytes / (m_rowBytes + 1), 1, size_t(strip.rowCount)));
        const int first = strip.firstRow + (strip.rowCount - count) / 2;
        const size_t bytes = (m_rowBytes + 1) * size_t(count);
        const std::unique_ptr<unsigned char[]> sample = allocate<unsigned char>(bytes);
        if (!sample)
            return std::nullopt;
        for (int y = first; y < first + count; ++y) {
            const unsigned char *row = filter.filter(rows.row(y), rows.row(y - 1));
            std::copy(row, row + m_rowBytes + 1, sample.get() + (m_rowBytes + 1) * size_t(y - first));
        }
        int best = kStrategies[0];
        uLong smallest = ~uLong(0);
        for (const int strategy : kStrategies) {
            const uLong size = deflatedSize(sample.get(), bytes, strategy, search);
            if (size < smallest || (strategy == Z_FILTERED && size <= bytes / kRepeatsRatio)) {
                smallest = size;
                best = strategy;
            }
        }
        return best;
    }

    uLong deflatedSize(unsigned char *input, size_t bytes, int strategy, const std::optional<MatchSearch> &search) const
    {
        z_stream stream{};
        if (!begin(stream, strategy, search))
            return ~uLong(0);
        unsigned char out[16 * 1024];
        stream.next_in = input;
        stream.avail_in = uInt(bytes);
        int status = Z_OK;
        while (status == Z_OK) {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            status = deflate(&stream, Z_FINISH);
        }
        const uLong size = status == Z_STREAM_END ? stream.total_out : ~uLong(0);
        deflateEnd(&stream);
        return size;
    }

    // A sample the search shrinks this many times over keeps the search whatever the others
    // do: its matches are long, so it is fast, and they often reach beyond the sample.
    static constexpr size_t kRepeatsRatio = 8;

    double meanResidual(const Strip &strip, RowFilter &filter, const StripRows &rows) const
    {
        double sum = 0;
        int sampled = 0;
        for (int y = strip.firstRow + 1; y < strip.firstRow + strip.rowCount; y += kResidualSampling, ++sampled) {
            filter.filter(rows.row(y), rows.row(y - 1));
            sum += filter.residual();
        }
        return sampled > 0 ? sum / sampled / double(m_rowBytes) : 0;
    }

    bool deflateRows(z_stream &stream, Strip &strip, RowFilter &filter, const StripRows &rows, size_t capacity) const
    {
        stream.next_out = strip.data.get();
        stream.avail_out = uInt(capacity);
        for (int y = strip.firstRow; y < strip.firstRow + strip.rowCount; ++y) {
            const unsigned char *filtered = filter.filter(rows.row(y), rows.row(y - 1));
            strip.adler = adler32(strip.adler, filtered, uInt(m_rowBytes + 1));
            stream.next_in = const_cast<unsigned char *>(filtered);
            stream.avail_in = uInt(m_rowBytes + 1);
            if (deflate(&stream, Z_NO_FLUSH) != Z_OK || stream.avail_in != 0)
                return false;
        }
        return deflate(&stream, strip.last ? Z_FINISH : Z_FULL_FLUSH) == (strip.last ? Z_STREAM_END : Z_OK);
    }

    size_t m_rowBytes;
    int m_step;
    int m_level;
    bool m_searchByResidual;
};

// Strips staged for each core: a few each, so that a core that finishes early takes another.
constexpr int kStripsPerCore = 4;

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

QByteArray headerData(const RowLayout &layout, const SampleLayout &samples)
{
    QByteArray data = bigEndian(quint32(layout.size.width())) + bigEndian(quint32(layout.size.height()));
    data.append(char(samples.bitsPerSample));
    data.append(colourTypeOf(samples));
    data.append(3, '\0');
    return data;
}

bool writeDensity(QIODevice *device, const RowLayout &layout)
{
    if (layout.dotsPerMeterX <= 0 || layout.dotsPerMeterY <= 0)
        return true;
    const QByteArray data = bigEndian(quint32(layout.dotsPerMeterX)) + bigEndian(quint32(layout.dotsPerMeterY))
        + QByteArray(1, '\x01');
    return writeChunk(device, "pHYs", {data});
}

Result noMemory(const RowLayout &layout)
{
    return Result::failure(
        QStringLiteral("not enough memory to encode a %1 x %2 PNG").arg(layout.size.width()).arg(layout.size.height()));
}

} // namespace

PngRowWriter::PngRowWriter(QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                           const Progress &progress)
    : m_device(device), m_layout(layout), m_compression(compression), m_progress(progress)
{
    const SampleLayout samples = SampleLayout::ofFormat(layout.format);
    m_bytesPerPixel = samples.bytesPerPixel();
    m_rowBytes = size_t(m_layout.size.width()) * size_t(m_bytesPerPixel);
    const int height = std::max(1, m_layout.size.height());
    m_rowsPerStrip = int(std::clamp<size_t>(PngWriter::kStripBytes / (m_rowBytes + 1), 1, size_t(height)));
    m_stripsTotal = (m_layout.size.height() + m_rowsPerStrip - 1) / m_rowsPerStrip;
    m_stripsStaged = std::clamp(QThread::idealThreadCount() * kStripsPerCore, 1, std::max(1, m_stripsTotal));
}

PngRowWriter::~PngRowWriter() = default;

Result PngRowWriter::start(QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                           const Progress &progress, std::unique_ptr<RowWriter> *writer)
{
    const SampleLayout samples = SampleLayout::ofFormat(layout.format);
    std::unique_ptr<PngRowWriter> started(new (std::nothrow) PngRowWriter(device, layout, compression, progress));
    if (started)
        started->m_staging = allocate<unsigned char>(started->m_rowBytes * size_t(started->bandRows() + 1));
    if (!started || !started->m_staging)
        return noMemory(layout);
    started->m_zlibHeader = zlibHeader(PngWriter::zlibLevel(compression));
    if (!started->tell(0))
        return Result::cancelled();
    const bool written = device->write("\x89PNG\r\n\x1a\n", 8) == 8
        && writeChunk(device, "IHDR", {headerData(layout, samples)}) && writeDensity(device, layout);
    if (!written)
        return Result::failure(device->errorString());
    *writer = std::move(started);
    return Result();
}

int PngRowWriter::bandRows() const
{
    return std::min(m_stripsStaged * m_rowsPerStrip, std::max(1, m_layout.size.height()));
}

unsigned char *PngRowWriter::staged(int index) const
{
    return m_staging.get() + size_t(index) * m_rowBytes;
}

Result PngRowWriter::write(const QImage &rows)
{
    if (const Result fits = RowProgress::fitsBelow(m_layout, m_stagedFirst + m_stagedCount, rows); !fits)
        return fits;
    const SampleLayout samples = SampleLayout::of(rows);
    if (samples.image.isNull())
        return noMemory(m_layout);
    for (int y = 0; y < rows.height();) {
        const int count = std::min(rows.height() - y, bandRows() - m_stagedCount);
        stage(samples, y, count);
        y += count;
        if (m_stagedCount == bandRows() || m_stagedFirst + m_stagedCount == m_layout.size.height()) {
            if (const Result encoded = encodeStaged(); !encoded)
                return encoded;
        }
    }
    return Result();
}

// Rows as PNG stores them: 8-bit rows are the image's own bytes; 16-bit samples are
// big-endian, and RGBX64 pixels lose their unused fourth component.
void PngRowWriter::stage(const SampleLayout &samples, int first, int count)
{
    for (int y = first; y < first + count; ++y) {
        unsigned char *out = staged(1 + m_stagedCount++);
        const unsigned char *bytes = samples.image.constScanLine(y);
        if (samples.bitsPerSample == 8) {
            std::copy(bytes, bytes + m_rowBytes, out);
            continue;
        }
        const quint16 *in = reinterpret_cast<const quint16 *>(bytes);
        for (int x = 0; x < m_layout.size.width(); ++x) {
            for (int c = 0; c < samples.channels; ++c, out += 2)
                qToBigEndian(in[x * samples.stride + c], out);
        }
    }
}

Result PngRowWriter::encodeStaged()
{
    std::vector<Strip> strips;
    for (int row = 0; row < m_stagedCount; row += m_rowsPerStrip) {
        Strip strip;
        strip.firstRow = row;
        strip.rowCount = std::min(m_rowsPerStrip, m_stagedCount - row);
        strips.push_back(std::move(strip));
    }
    strips.back().last = m_stagedFirst + m_stagedCount == m_layout.size.height();
    const StripRows rows{staged(1), m_stagedFirst > 0 ? staged(0) : nullptr, m_rowBytes};
    const StripEncoder encoder(m_rowBytes, m_bytesPerPixel, m_compression);
    Parallel::forEachIndex(int(strips.size()), QThread::idealThreadCount(), [&](int index) {
        if (m_stopped)
            return;
        encoder.encode(strips[size_t(index)], rows);
        tell(1);
    });
    if (m_stopped)
        return Result::cancelled();
    if (!std::all_of(strips.begin(), strips.end(), [](const Strip &strip) { return strip.ok; }))
        return noMemory(m_layout);
    // One IDAT chunk per strip: the zlib header before the first, the checksum after the last.
    for (const Strip &strip : strips) {
        m_adler = adler32_combine(m_adler, strip.adler, z_off_t((m_rowBytes + 1) * size_t(strip.rowCount)));
        const QByteArray trailer = strip.last ? bigEndian(quint32(m_adler)) : QByteArray();
        if (!writeChunk(m_device, "IDAT", {m_zlibHeader, QByteArrayView(strip.data.get(), qsizetype(strip.size)), trailer}))
            return Result::failure(m_device->errorString());
        m_zlibHeader.clear();
    }
    std::copy(staged(m_stagedCount), staged(m_stagedCount) + m_rowBytes, staged(0));
    m_stagedFirst += m_stagedCount;
    m_stagedCount = 0;
    return Result();
}

Result PngRowWriter::finish()
{
    if (m_stagedFirst != m_layout.size.height())
        return Result::failure(
            QStringLiteral("%1 of %2 rows were given").arg(m_stagedFirst + m_stagedCount).arg(m_layout.size.height()));
    return writeChunk(m_device, "IEND", {}) ? Result() : Result::failure(m_device->errorString());
}

// Heard from whichever thread encoded a strip, one call at a time; once the listener said
// stop, it is not asked again and no strip is begun.
bool PngRowWriter::tell(int strips)
{
    const std::lock_guard<std::mutex> lock(m_told);
    m_stripsDone += strips;
    if (!m_stopped && m_progress && !m_progress(m_stripsDone, m_stripsTotal))
        m_stopped = true;
    return !m_stopped;
}
