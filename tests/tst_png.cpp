/*
 * Checks the PNG writer with generated images, mostly in memory. Images go through `encode` and
 * come back through Qt's own PNG reader, while the format tests split the bytes into chunks and
 * inflate the image data with zlib directly, so the writer is not judged by code of its own. Test
 * heights are set from the writer's strip size, because the edges between strips are where
 * separately compressed pieces must join. The last tests make writing fail, first on a device that
 * runs full and then on a real file, and look at the reported reason and at what is left on disk.
 */
#include "imageio/ImageFileWriter.h"
#include "imageio/PngWriter.h"
#include "TestData.h"
#include "core/TextureProcessor.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

Q_DECLARE_METATYPE(PngWriter::Compression)

namespace {

// Caps the heights in `addRoundTripRows`; a taller image could be written but not read back by
// `decode`.
constexpr int kReaderRowLimit = 1000000;

// `data` is the payload alone, without the length, type and CRC fields around it.
struct Chunk {
    QByteArray type;
    QByteArray data;
    bool crcMatches = false;
};

// Splits a PNG file into its chunks, checking each CRC; empty if the signature is wrong
// or a chunk runs past the end.
QList<Chunk> chunksOf(const QByteArray &file)
{
    if (!file.startsWith("\x89PNG\r\n\x1a\n"))
        return {};
    QList<Chunk> chunks;
    qsizetype at = 8;
    // Each chunk carries 12 bytes besides its data: length, type and CRC, four each. An empty
    // chunk such as IEND is exactly that long.
    while (at + 12 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
        // The length comes from the file, so it is checked before `mid` and `crc32` use it, and
        // widened first so that the sum does not wrap at 32 bits.
        if (at + 12 + qsizetype(length) > file.size())
            return {};
        Chunk chunk;
        chunk.type = file.mid(at + 4, 4);
        chunk.data = file.mid(at + 8, length);
        // A PNG CRC covers the type and the data but not the length field, hence the start at `at
        // + 4` and the four extra bytes.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(file.constData() + at + 4), length + 4);
        chunk.crcMatches = crc == qFromBigEndian<quint32>(file.constData() + at + 8 + length);
        chunks.append(chunk);
        at += 12 + qsizetype(length);
    }
    // One to eleven stray bytes after the last chunk end the loop early; they make the whole file
    // count as malformed.
    return at == file.size() ? chunks : QList<Chunk>();
}

// Gives an empty array when the writer reports failure, which `decode` turns into a null image, so
// the callers' comparisons fail without a check of their own.
QByteArray encode(const QImage &image, PngWriter::Compression compression)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return PngWriter::write(&buffer, image, compression) ? bytes : QByteArray();
}

// `QImageReader` opens the buffer itself. Bytes it cannot read give a null image.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// Any kind other than "noise" and "constant" gives the gradient. Constant pixels are 77, 78, 79,
// 80 in RGBA order. In the gradient, the green byte at x = 10, y = 2 is 10 + 6 + 50 = 66, and
// values wrap at 256.
QImage content(const QString &kind, QImage::Format format, const QSize &size)
{
    if (kind == QLatin1String("noise"))
        return TestData::noise(size, format, uint(size.width() * 31 + size.height()));
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        // `x` counts bytes, not pixels: `x / 4` is the column and `x % 4` the channel.
        for (int x = 0; x < size.width() * 4; ++x)
            row[x] = kind == QLatin1String("constant") ? uchar(77 + x % 4) : uchar((x / 4 + y * 3 + x % 4 * 50) % 256);
    }
    return image.convertToFormat(format);
}

// The extra byte in each row is PNG's filter byte: 4097 RGBA pixels take 16389 bytes. A row longer
// than a strip still counts as one row, so the result is never zero.
int rowsPerStrip(int width, int channels)
{
    return int(qMax<size_t>(1, PngWriter::kStripBytes / (size_t(width) * size_t(channels) + 1)));
}

// Maps as textures hold them: a gradient under noise of `amplitude` levels (where matches are
// too short to pay), a patch of noise repeated every `period` pixels (where only matches
// find the repeats), or flat blocks (runs).
QImage texture(const QString &kind, const QSize &size, int amplitude, int period)
{
    // `amplitude` must be positive for "noise", where it is a divisor, and `period` for
    // "repeated", where it sizes the patch. The other kinds ignore them, so callers pass 0 there.
    QImage image(size, QImage::Format_RGBA8888);
    quint32 state = 12345;
    // A linear congruential generator that wraps at 32 bits. The top byte is used because the low
    // bits of such a generator repeat after short cycles; the fixed start gives the same image on
    // every run.
    const auto random = [&state] { return (state = state * 1664525u + 1013904223u) >> 24; };
    QList<uchar> patch(period * 4);
    for (uchar &value : patch)
        value = uchar(random());
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < size.width() * 4; ++x) {
            // With a period of 64 the bytes repeat every 256. Adding `y % 3` keeps a row from
            // equalling the one directly above it.
            if (kind == QLatin1String("repeated"))
                row[x] = uchar(patch[x % (period * 4)] + y % 3);
            else if (kind == QLatin1String("blocks"))
                row[x] = uchar((x / 4 / 100 + y / 100) % 2 * 200 + x % 4);
            else
                row[x] = uchar(std::clamp(int((x / 4 + y) / 8 + x % 4 * 40) % 256 + int(random() % amplitude) - amplitude / 2, 0, 255));
        }
    }
    return image;
}

// The filtered rows a PNG's image data inflates to.
QByteArray filteredRows(const QList<Chunk> &chunks)
{
    // The zlib stream runs on across IDAT chunks, so their data is joined before inflating.
    QByteArray stream;
    for (const Chunk &chunk : chunks) {
        if (chunk.type == "IDAT")
            stream += chunk.data;
    }
    // This is also the upper limit: rows that inflate to more than 64 MiB make `uncompress` fail
    // and give an empty result.
    QByteArray rows(64 * 1024 * 1024, '\0');
    uLongf size = uLongf(rows.size());
    if (uncompress(reinterpret_cast<Bytef *>(rows.data()), &size, reinterpret_cast<const Bytef *>(stream.constData()),
                   uLong(stream.size())) != Z_OK)
        return {};
    rows.truncate(qsizetype(size));
    return rows;
}

// The raw deflate size of `bytes` in pieces of `piece` bytes, each compressed on its own.
qsizetype deflatedInPieces(const QByteArray &bytes, qsizetype piece, int strategy)
{
    // A new stream for each piece keeps matches from reaching back into the piece before. Returns
    // -1 if zlib fails, which the caller's check for a positive smallest size catches.
    qsizetype total = 0;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        z_stream stream{};
        // Negative window bits ask for raw deflate, without the zlib header and checksum.
        if (deflateInit2(&stream, 4, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
            return -1;
        const QByteArray part = bytes.mid(at, piece);
        // `deflateBound` gives enough room to finish in a single call, so any status but
        // `Z_STREAM_END` is an error.
        QByteArray out(qsizetype(deflateBound(&stream, uLong(part.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.constData()));
        stream.avail_in = uInt(part.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const int status = deflate(&stream, Z_FINISH);
        total += qsizetype(stream.total_out);
        // Freed before the status is looked at, so that the failing path does not leak the stream.
        deflateEnd(&stream);
        if (status != Z_STREAM_END)
            return -1;
    }
    return total;
}

// A device that takes `limit` bytes and refuses the rest, as a full disk does.
class RefusingDevice : public QIODevice
{
public:
    // Opens itself, so a test can hand it to the writer straight away.
    explicit RefusingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        // A write that would cross the limit is refused whole, not cut short: after 8 bytes of a
        // limit of 20, 12 more are taken but 13 are not.
        if (m_written + length > m_limit) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += length;
        return length;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

} // namespace

// Qt Test runs the private slots as tests, and fills the table for each from the slot of the same
// name ending in `_data`.
class PngTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void everyCompressionRoundTrips_data();
    void everyCompressionRoundTrips();
    void otherFormatsAreConverted_data();
    void otherFormatsAreConverted();
    void chunksAndOneZlibStream();
    void eachStripTakesTheSmallestStrategy_data();
    void eachStripTakesTheSmallestStrategy();
    void refusingDeviceFails_data();
    void refusingDeviceFails();
    void failedFileWriteKeepsOldFile();

private:
    // Kept out of the slots, or Qt Test would take it for a test.
    void addRoundTripRows(const QList<int> &widths, const QStringList &kinds);
};

// Adds a row for every mix of format, width, height and kind: five widths and three kinds give 3 *
// 5 * 4 * 3 = 180 rows.
void PngTest::addRoundTripRows(const QList<int> &widths, const QStringList &kinds)
{
    const std::pair<const char *, QImage::Format> formats[] = {
        {"gray", QImage::Format_Grayscale8}, {"rgb", QImage::Format_RGB888}, {"rgba", QImage::Format_RGBA8888}};
    for (const auto &[formatName, format] : formats) {
        // The depth of a one-pixel image gives the bytes per pixel: 1, 3 or 4.
        const int channels = QImage(1, 1, format).depth() / 8;
        for (int width : widths) {
            const int strip = rowsPerStrip(width, channels);
            // The toolkit's reader refuses more than a million rows: narrow images get
            // fewer strips, but always more than two.
            const int many = qMin(strip * 3 + 2, kReaderRowLimit);
            // A full strip and one row more sit on either side of the point where a second strip
            // begins.
            const std::pair<const char *, int> heights[] = {
                {"one row", 1}, {"one strip", strip}, {"strip and a row", strip + 1}, {"many strips", many}};
            for (const auto &[heightName, height] : heights) {
                for (const QString &kind : kinds) {
                    QTest::addRow("%s %d wide, %s, %s", formatName, width, heightName, qPrintable(kind))
                        << content(kind, format, QSize(width, height));
                }
            }
        }
    }
}

void PngTest::roundTrip_data()
{
    QTest::addColumn<QImage>("image");
    addRoundTripRows({1, 2, 3, 7, 4097}, {"constant", "gradient", "noise"});
}

void PngTest::roundTrip()
{
    QFETCH(QImage, image);
    const QImage decoded = decode(encode(image, PngWriter::Compression::Default));
    // Compared first, so that a failed encode or decode shows up as a wrong size.
    QCOMPARE(decoded.size(), image.size());
    // The reader may choose another pixel format, and images of different formats do not compare
    // equal, so the decoded one is converted back.
    QCOMPARE(decoded.convertToFormat(image.format()), image);
}

void PngTest::everyCompressionRoundTrips_data()
{
    QTest::addColumn<PngWriter::Compression>("compression");
    QTest::addColumn<QImage>("image");
    const std::pair<const char *, PngWriter::Compression> settings[] = {
        {"fast", PngWriter::Compression::Fast}, {"default", PngWriter::Compression::Default},
        {"small", PngWriter::Compression::Small}};
    for (const auto &[name, compression] : settings) {
        for (QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGBA8888}) {
            for (const QString &kind : {QStringLiteral("gradient"), QStringLiteral("noise")}) {
                const int channels = QImage(1, 1, format).depth() / 8;
                // Two full strips and a single row, so each setting has to join strips and end on
                // a short one.
                const QSize size(7, rowsPerStrip(7, channels) * 2 + 1);
                QTest::addRow("%s, %d channels, %s", name, channels, qPrintable(kind))
                    << compression << content(kind, format, size);
            }
        }
    }
}

void PngTest::everyCompressionRoundTrips()
{
    QFETCH(PngWriter::Compression, compression);
    QFETCH(QImage, image);
    QCOMPARE(decode(encode(image, compression)).convertToFormat(image.format()), image);
}

void PngTest::otherFormatsAreConverted_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QImage::Format>("written");
    const QImage source = content(QStringLiteral("noise"), QImage::Format_ARGB32, QSize(33, 17));
    QTest::newRow("ARGB32") << source << QImage::Format_RGBA8888;
    // Premultiplying loses colour detail where alpha is low, so the test compares with this
    // converted image and not with `source`.
    QTest::newRow("premultiplied") << source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   << QImage::Format_RGBA8888;
    QTest::newRow("RGB32") << source.convertToFormat(QImage::Format_RGB32) << QImage::Format_RGB888;
    QTest::newRow("Grayscale16") << source.convertToFormat(QImage::Format_Grayscale16) << QImage::Format_Grayscale8;
    QTest::newRow("Indexed8") << source.convertToFormat(QImage::Format_Indexed8) << QImage::Format_RGB888;
}

void PngTest::otherFormatsAreConverted()
{
    QFETCH(QImage, image);
    QFETCH(QImage::Format, written);
    // `written` is the format both sides are brought to before comparing; for 16-bit gray that
    // means 8 bits are compared.
    QCOMPARE(decode(encode(image, PngWriter::Compression::Default)).convertToFormat(written),
             image.convertToFormat(written));
}

void PngTest::chunksAndOneZlibStream()
{
    const QSize size(300, rowsPerStrip(300, 4) * 4 + 3);
    QImage image = content(QStringLiteral("noise"), QImage::Format_RGBA8888, size);
    // The resolution set here is what the pHYs chunk is checked against below.
    image.setDotsPerMeterX(TextureProcessor::kDotsPerMeter);
    image.setDotsPerMeterY(TextureProcessor::kDotsPerMeter);
    const QList<Chunk> chunks = chunksOf(encode(image, PngWriter::Compression::Default));
    // IHDR, pHYs and IEND make three, so with the order checked below, five means at least two
    // IDAT chunks.
    QVERIFY(chunks.size() >= 5);

    QStringList order;
    QByteArray stream;
    for (const Chunk &chunk : chunks) {
        QVERIFY2(chunk.crcMatches, chunk.type.constData());
        // Neighbouring chunks of one type count once. An IDAT run broken by another chunk would
        // appear twice and fail the comparison.
        if (order.isEmpty() || order.last() != QLatin1String(chunk.type))
            order.append(QLatin1String(chunk.type));
        if (chunk.type == "IDAT")
            stream += chunk.data;
    }
    QCOMPARE(order, QStringList({"IHDR", "pHYs", "IDAT", "IEND"}));
    // Width 300 is 0x12c. After the height come bit depth 8, colour type 6 (RGBA), and zeros for
    // compression, filter method and no interlacing.
    QCOMPARE(chunks.first().data.toHex(), QByteArray("0000012c") + QByteArray::number(size.height(), 16).rightJustified(8, '0') + "0806000000");
    // 0x0ec4 is 3780 dots per metre on each axis, and the final 01 says the unit is the metre.
    QCOMPARE(chunks.at(1).data.toHex(), QByteArray("00000ec400000ec401"));
    QVERIFY(chunks.last().data.isEmpty());

    // One zlib header and one checksum: inflating with the zlib wrapper ends exactly at
    // the last byte, and yields one filter byte plus the pixels for every row.
    const qsizetype expected = qsizetype(size.height()) * (size.width() * 4 + 1);
    // The spare byte lets a stream that holds too much show itself in `total_out`.
    QByteArray inflated(expected + 1, '\0');
    z_stream zs{};
    QCOMPARE(inflateInit(&zs), Z_OK);
    zs.next_in = reinterpret_cast<Bytef *>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = reinterpret_cast<Bytef *>(inflated.data());
    zs.avail_out = uInt(inflated.size());
    const int result = inflate(&zs, Z_FINISH);
    // Called before the checks, because a failing `QCOMPARE` returns from the function at once.
    inflateEnd(&zs);
    QCOMPARE(result, Z_STREAM_END);
    QCOMPARE(zs.avail_in, 0u);
    QCOMPARE(qsizetype(zs.total_out), expected);
}

// Each kind of map suits one deflate strategy, and another used everywhere would cost from a
// tenth more to many times the size: the writer's file must come near the smallest. Flat
// maps compress so far that the match search is kept for them, a little above runs alone.
void PngTest::eachStripTakesTheSmallestStrategy_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("slackPercent");
    const QSize size(1024, rowsPerStrip(1024, 4) * 2);
    QTest::newRow("gradient under noise: no matches") << texture(QStringLiteral("noise"), size, 2, 0) << 1;
    QTest::newRow("repeated patch: matches") << texture(QStringLiteral("repeated"), size, 0, 64) << 1;
    QTest::newRow("flat blocks: runs") << texture(QStringLiteral("blocks"), size, 0, 0) << 15;
}

void PngTest::eachStripTakesTheSmallestStrategy()
{
    QFETCH(QImage, image);
    QFETCH(int, slackPercent);
    const QList<Chunk> chunks = chunksOf(encode(image, PngWriter::Compression::Default));
    qsizetype written = 0;
    for (const Chunk &chunk : chunks)
        written += chunk.type == "IDAT" ? chunk.data.size() : 0;
    // The writer's own filtered rows are compressed again, so only the deflate strategies are
    // compared and not the choice of row filters.
    const QByteArray rows = filteredRows(chunks);
    QCOMPARE(rows.size(), qsizetype(image.height()) * (image.width() * 4 + 1));
    const qsizetype strip = qsizetype(rowsPerStrip(image.width(), 4)) * (image.width() * 4 + 1);
    QList<qsizetype> sizes;
    for (const int strategy : {Z_FILTERED, Z_RLE, Z_HUFFMAN_ONLY})
        sizes.append(deflatedInPieces(rows, strip, strategy));
    const qsizetype smallest = *std::min_element(sizes.cbegin(), sizes.cend());
    const qsizetype largest = *std::max_element(sizes.cbegin(), sizes.cend());
    QVERIFY(smallest > 0);
    // Makes sure the image tells the strategies apart; if all came out alike, the check below
    // would prove nothing.
    QVERIFY(largest > smallest * 11 / 10);
    // The zlib header and checksum, and a flush's few bytes per strip, besides.
    QVERIFY2(written <= smallest * (100 + slackPercent) / 100 + 64,
             qPrintable(QStringLiteral("%1 bytes where %2 can be had").arg(written).arg(smallest)));
}

void PngTest::refusingDeviceFails_data()
{
    QTest::addColumn<qint64>("limit");
    // The signature is 8 bytes and the IHDR chunk 25, so limits of 4 and 20 fall inside each of
    // them, and 5000 lies well past both.
    QTest::newRow("signature") << qint64(4);
    QTest::newRow("header") << qint64(20);
    QTest::newRow("image data") << qint64(5000);
}

void PngTest::refusingDeviceFails()
{
    QFETCH(qint64, limit);
    RefusingDevice device(limit);
    const QImage image = content(QStringLiteral("noise"), QImage::Format_RGBA8888, QSize(64, 64));
    const Result written = PngWriter::write(&device, image, PngWriter::Compression::Default);
    QVERIFY(written.failed());
    // The reason has to be the device's own error text, passed on unchanged.
    QCOMPARE(written.reason(), QStringLiteral("No space left on device"));
}

// A file size limit makes the real file write fail part-way, as a full disk does.
void PngTest::failedFileWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packed.png"));
    const QImage small = content(QStringLiteral("gradient"), QImage::Format_RGB888, QSize(8, 8));
    // The old file is written before the limit is set, and its bytes are kept for the comparison
    // at the end.
    QVERIFY(ImageFileWriter::write(path, small));
    const QByteArray old = TestData::readFile(path);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it leaves
    // the write to fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. The large image holds 1 MiB of pixels against these 64 KiB.
    limited.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QImage large = content(QStringLiteral("noise"), QImage::Format_RGBA8888, QSize(512, 512));
    const Result written = ImageFileWriter::write(path, large);
    // The limit and the handler are put back before the result is checked, since a failing check
    // returns and would leave them in force for the rest of the run.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(written.failed());
    QVERIFY(!written.reason().isEmpty());
    QCOMPARE(TestData::readFile(path), old);
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"packed.png"}));
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(PngTest)
#include "tst_png.moc"
