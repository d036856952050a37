// Every format of the table through its row: a texture written whole and band by band, read
// back as a source whole and band by band, and the refusals its row declares. A format added
// to the table gets its cases here by its row alone.
#include "TestData.h"
#include "imageio/ImageFileWriter.h"
#include "imageio/ImageFormats.h"
#include "imageio/OutputFormats.h"
#include "imageio/RowReader.h"
#include "imageio/SourceImageReader.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a GPU texture container is written with to keep every bit: no block encoding.
WriteOptions losslessOptions(const ImageFormat &format)
{
    WriteOptions options;
    if (format.gpuContainer)
        options.gpu.encoding = GpuTextureOptions::Encoding::None;
    return options;
}

QImage::Format formatAt(int depth)
{
    return depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

ImageFileWriter::RowSource rowsOf(const QImage &image)
{
    return [image](int first, int count, QImage *rows) {
        *rows = image.copy(0, first, image.width(), count);
        return Result();
    };
}

// The image written by its row writer in bands of 5 rows; empty where the row writer refuses
// to start.
QByteArray streamed(const QString &suffix, const QImage &image, const WriteOptions &options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    std::unique_ptr<RowWriter> writer;
    if (!RowWriter::start(QStringLiteral("texture.") + suffix, &buffer, RowLayout::of(image), options, &writer))
        return QByteArray();
    for (int y = 0; y < image.height(); y += 5) {
        if (!writer->write(image.copy(0, y, image.width(), std::min(5, image.height() - y))))
            return QByteArray();
    }
    return writer->finish() ? bytes : QByteArray();
}

// The rows of `path` read band by band, `band` rows at a time, or a null image.
QImage readInBands(const QString &path, int band)
{
    const SourceDescription description = SourceImageReader::describe(path);
    std::unique_ptr<RowReader> reader;
    if (!RowReader::open(path, description, FloatRange(), &reader))
        return QImage();
    QImage whole(reader->size(), reader->format());
    while (reader->rowsRead() < reader->size().height()) {
        const int first = reader->rowsRead();
        QImage rows;
        if (!reader->read(band, &rows))
            return QImage();
        for (int y = 0; y < rows.height(); ++y)
            std::copy_n(rows.constScanLine(y), rows.bytesPerLine(), whole.scanLine(first + y));
    }
    return whole;
}

} // namespace

class FormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void refusedDepths_data();
    void refusedDepths();
    void everyWrittenFormatIsListed();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void FormatsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// suffix x depth x band by band, for every format written and read back by our readers or
// the toolkit's.
void FormatsTest::roundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("inBands");
    for (const ImageFormat *format : ImageFormats::all()) {
        for (const int depth : format->depths) {
            for (const QString &suffix : format->suffixes) {
                for (const bool inBands : {false, true})
                    QTest::addRow("%s %d %s", qPrintable(suffix), depth, inBands ? "bands" : "whole")
                        << suffix << depth << inBands;
            }
        }
    }
}

// Written, the file reads back as the same pixels; written band by band, it holds the same
// bytes as written whole, by its row writer where its row has one for these options; read band
// by band where its row reads rows, the same pixels as read whole.
void FormatsTest::roundTrip()
{
    QFETCH(QString, suffix);
    QFETCH(int, depth);
    QFETCH(bool, inBands);
    const ImageFormat &format = *ImageFormats::ofSuffix(suffix);
    const QImage image = TestData::noise(QSize(37, 29), formatAt(depth), quint32(depth + suffix.size()));
    const WriteOptions options = losslessOptions(format);
    const QString whole = path(QStringLiteral("whole-%1.%2").arg(depth).arg(suffix));
    QByteArray wholeBytes;
    if (format.encode) {
        QVERIFY(format.encode(image, options, &wholeBytes));
        QVERIFY(TestData::writeFile(whole, wholeBytes));
    } else {
        QVERIFY(ImageFileWriter::write(whole, image));
        wholeBytes = TestData::readFile(whole);
    }
    if (inBands) {
        const QString banded = path(QStringLiteral("bands-%1.%2").arg(depth).arg(suffix));
        QVERIFY(ImageFileWriter::writeRows({banded, RowLayout::of(image), rowsOf(image)}, options.compression,
                                           WriteGuard(), nullptr, {}, options.gpu));
        QCOMPARE(TestData::readFile(banded), wholeBytes);
        QCOMPARE(streamed(suffix, image, options), RowWriter::wholeOnly(banded, options, depth).isEmpty()
                                                       ? wholeBytes
                                                       : QByteArray());
    }
    QImage read;
    const Result decoded = SourceImageReader::read(whole, &read);
    QVERIFY2(decoded, qPrintable(decoded.reason()));
    QCOMPARE(read.convertToFormat(formatAt(depth)), image);
    const SourceDescription description = SourceImageReader::describe(whole);
    if (inBands && RowReader::wholeOnly(description, FloatRange()).isEmpty())
        QCOMPARE(readInBands(whole, 7), read);
}

void FormatsTest::refusedDepths_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("depth");
    for (const ImageFormat *format : ImageFormats::all()) {
        for (const int depth : {8, 16}) {
            if (!format->holds(depth))
                QTest::addRow("%s %d", qPrintable(format->suffixes.constFirst()), depth)
                    << format->suffixes.constFirst() << depth;
        }
    }
}

// A depth its row does not hold, or a format not written at all, is refused before anything
// is written, in words that say what would take it.
void FormatsTest::refusedDepths()
{
    QFETCH(QString, suffix);
    QFETCH(int, depth);
    const QString file = path(QStringLiteral("refused.") + suffix);
    const Result checked = OutputFormats::check(file, depth);
    QVERIFY(checked.failed());
    const ImageFormat &format = *ImageFormats::ofSuffix(suffix);
    if (format.isWritten())
        QVERIFY2(checked.reason().contains(QStringLiteral("%1 bits need").arg(depth)), qPrintable(checked.reason()));
    else
        QVERIFY2(checked.reason().contains(QStringLiteral("no writer")), qPrintable(checked.reason()));
    QVERIFY(!QFile::exists(file));
}

// Every format written is in the lists the command line and the save dialog take from.
void FormatsTest::everyWrittenFormatIsListed()
{
    for (const ImageFormat *format : ImageFormats::all()) {
        QCOMPARE(OutputFormats::names().contains(format->suffixes.constFirst()), format->isWritten());
        for (const QString &suffix : format->suffixes) {
            QCOMPARE(OutputFormats::isOutputPath(QStringLiteral("a.") + suffix.toUpper()), format->isWritten());
            QCOMPARE(OutputFormats::dialogFilters().contains(QStringLiteral("(*.%1)").arg(suffix)),
                     format->savedFromWindow && suffix == format->suffixes.constFirst());
        }
    }
    QVERIFY(OutputFormats::dialogFilters().startsWith(
        QStringLiteral("PNG Image (*.png);;TGA Image (*.tga);;BMP Image (*.bmp)")));
}

QTEST_GUILESS_MAIN(FormatsTest)
#include "tst_formats.moc"
