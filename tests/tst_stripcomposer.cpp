#include "base/ImageAllocator.h"
#include "base/Parallel.h"
#include "core/PlaneScaler.h"
#include "core/StripComposer.h"
#include "core/TextureProcessor.h"
#include "TestData.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Band heights: single rows, a few rows that cut every filter's reach, a band as a pack takes
// it, and the whole texture in one (0).
const int kBandHeights[] = {1, 3, 64, 0};

bool isSixteenBit(QImage::Format format)
{
    return format == QImage::Format_Grayscale16 || format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64
        || format == QImage::Format_RGBA64_Premultiplied;
}

// Repeatable noise in `format`: 16-bit formats get values no 8-bit source has, so that no
// rounding hides behind a factor of 257.
QImage noiseSource(QImage::Format format, const QSize &size, quint32 seed)
{
    if (!isSixteenBit(format))
        return TestData::noise(size, format, seed);
    const bool gray = format == QImage::Format_Grayscale16;
    QImage image(size, gray ? QImage::Format_Grayscale16 : QImage::Format_RGBA64);
    const int components = gray ? 1 : 4;
    for (int y = 0; y < size.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int i = 0; i < size.width() * components; ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = quint16(seed >> 16);
        }
    }
    return image.convertToFormat(format);
}

// The image's rows [first, last) as an image of their own, as a row reader hands them over.
QImage cutRows(const QImage &image, int first, int last)
{
    return image.copy(0, first, image.width(), last - first);
}

// Whether two images hold the same pixels, each row's padding aside.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.format() != b.format() || a.size() != b.size())
        return false;
    const qsizetype bytes = qsizetype(a.width()) * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (!std::equal(a.constScanLine(y), a.constScanLine(y) + bytes, b.constScanLine(y)))
            return false;
    }
    return true;
}

// The texture composed a band of `bandHeight` rows at a time, each slot given only the rows
// sourceRows() names for the band (all of them where it does not stream), then stacked.
QImage composedInBands(const std::array<const ChannelState *, 4> &states, const QSize &size, bool useAlpha,
                       int depth, int bandHeight)
{
    QImage texture;
    for (int y0 = 0; y0 < size.height(); y0 += bandHeight) {
        const int count = std::min(bandHeight, size.height() - y0);
        std::array<ChannelState, 4> cut;
        std::array<StripComposer::Window, 4> windows;
        for (size_t c = 0; c < states.size(); ++c) {
            cut[c] = *states[c];
            const QSize source = states[c]->image.size();
            windows[c] = {&cut[c], source, 0};
            if (cut[c].image.isNull() || !StripComposer::streams(source, size, depth))
                continue;
            const auto [first, last] = StripComposer::sourceRows(source, size, y0, y0 + count);
            if (first < 0 || first >= last || last > source.height())
                return QImage();
            cut[c].image = cutRows(states[c]->image, first, last);
            windows[c].top = first;
        }
        const QImage band = StripComposer::packedRows(windows, size, useAlpha, depth, y0, count);
        if (band.isNull() || band.height() != count || band.width() != size.width())
            return QImage();
        if (texture.isNull())
            texture = QImage(size, band.format());
        const qsizetype bytes = qsizetype(size.width()) * band.depth() / 8;
        for (int y = 0; y < count; ++y)
            std::copy(band.constScanLine(y), band.constScanLine(y) + bytes, texture.scanLine(y0 + y));
    }
    return texture;
}

QImage wholeTexture(const std::array<const ChannelState *, 4> &states, const QSize &size, bool useAlpha, int depth)
{
    const ChannelState &r = *states[0], &g = *states[1], &b = *states[2], &a = *states[3];
    return depth == 16 ? TextureProcessor::buildPackedTexture16(r, g, b, a, size, useAlpha)
                       : TextureProcessor::buildPackedTexture(r, g, b, a, size, useAlpha);
}

ChannelState sourceSlot(TextureChannel slot, const QImage &image, TextureChannel component, bool inverted)
{
    ChannelState state(slot);
    state.image = image;
    state.filePath = QStringLiteral("source");
    state.hasTexture = true;
    state.sourceChannel = component;
    state.inverted = inverted;
    return state;
}

// Source and texture sizes: the same, shrinking both ways, by area along one axis only (the
// other kept, or growing), growing (drawn by the toolkit at 8 bits), shrinking by less than
// half (also the toolkit's), one-pixel-wide and one-row sources and textures, and a source large
// enough that even a growing scale goes by area.
struct SizePair {
    const char *name;
    QSize source;
    QSize output;
};
const SizePair kSizePairs[] = {
    {"same", {13, 11}, {13, 11}},
    {"down", {41, 37}, {13, 11}},
    {"down across", {41, 10}, {13, 10}},
    {"down along", {10, 41}, {10, 13}},
    {"across down along up", {41, 5}, {13, 17}},
    {"up", {5, 4}, {13, 11}},
    {"slightly down", {13, 11}, {10, 9}},
    {"tall thin up", {1, 9}, {7, 20}},
    {"one row", {9, 1}, {4, 3}},
    {"to one column", {20, 30}, {1, 9}},
    {"odd down", {99, 71}, {17, 23}},
};

} // namespace

class TestStripComposer : public QObject
{
    Q_OBJECT

private slots:
    void bandsMatchWholeTexture_data();
    void bandsMatchWholeTexture();
    void largeSourceBandsMatchWholeTexture_data();
    void largeSourceBandsMatchWholeTexture();
    void constantsAndEmptySlotsMatch_data();
    void constantsAndEmptySlotsMatch();
    void scaledRowsMatchWholeScaling_data();
    void scaledRowsMatchWholeScaling();
    void streamsOnlyWhereOurScalingRuns_data();
    void streamsOnlyWhereOurScalingRuns();
    void rowBandsCoverEveryRowOnce_data();
    void rowBandsCoverEveryRowOnce();
    void releasedBandsComeBackCleared();
    void bandsAllocatedOnManyThreadsStayApart();
};

void TestStripComposer::bandsMatchWholeTexture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<bool>("useAlpha");

    // Formats read in place, and formats read through the toolkit's conversion (RGB16, the
    // premultiplied and float ones).
    const QImage::Format formats[] = {
        QImage::Format_Grayscale8, QImage::Format_Grayscale16, QImage::Format_RGB32,     QImage::Format_ARGB32,
        QImage::Format_RGBA8888,   QImage::Format_RGB888,      QImage::Format_RGBA64,    QImage::Format_RGBX64,
        QImage::Format_Indexed8,   QImage::Format_RGB16,       QImage::Format_RGBA64_Premultiplied,
        QImage::Format_RGBA32FPx4,
    };
    int row = 0;
    for (const QImage::Format format : formats) {
        for (const SizePair &pair : kSizePairs) {
            for (const int depth : {8, 16}) {
                // Components, inversion and alpha vary from row to row, so every one meets every format.
                const int component = row % 4;
                const bool inverted = row % 3 == 0;
                const bool useAlpha = row % 5 != 1;
                ++row;
                QTest::addRow("%d %s %d-bit c%d%s%s", int(format), pair.name, depth, component,
                              inverted ? " inverted" : "", useAlpha ? " alpha" : "")
                    << int(format) << pair.source << pair.output << depth << component << inverted << useAlpha;
            }
        }
    }
}

// Red reads the chosen component of the source, green another, blue a gray source of the same
// size, alpha the source's alpha: each band is the whole texture's rows.
void TestStripComposer::bandsMatchWholeTexture()
{
    QFETCH(int, format);
    QFETCH(QSize, source);
    QFETCH(QSize, output);
    QFETCH(int, depth);
    QFETCH(int, component);
    QFETCH(bool, inverted);
    QFETCH(bool, useAlpha);

    const QImage image = noiseSource(QImage::Format(format), source, quint32(format * 131 + source.width()));
    const QImage other = noiseSource(QImage::Format_Grayscale8, source, 7);
    const ChannelState red = sourceSlot(TextureChannel::Red, image, TextureChannel(component), inverted);
    const ChannelState green = sourceSlot(TextureChannel::Green, image, TextureChannel((component + 1) % 4), !inverted);
    const ChannelState blue = sourceSlot(TextureChannel::Blue, other, TextureChannel::Green, false);
    const ChannelState alpha = sourceSlot(TextureChannel::Alpha, image, TextureChannel::Alpha, inverted);
    const std::array<const ChannelState *, 4> states = {&red, &green, &blue, &alpha};

    const QImage whole = wholeTexture(states, output, useAlpha, depth);
    QVERIFY(!whole.isNull());
    for (const int height : kBandHeights) {
        const QImage banded = composedInBands(states, output, useAlpha, depth, height ? height : output.height());
        QVERIFY2(samePixels(banded, whole), qPrintable(QStringLiteral("bands of %1 rows").arg(height)));
    }
}

void TestStripComposer::largeSourceBandsMatchWholeTexture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("depth");

    QTest::newRow("gray 8-bit") << int(QImage::Format_Grayscale8) << 8;
    QTest::newRow("ARGB32 8-bit") << int(QImage::Format_ARGB32) << 8;
    QTest::newRow("RGBA64 16-bit") << int(QImage::Format_RGBA64) << 16;
}

// A source of a million pixels resamples by area even where both axes grow.
void TestStripComposer::largeSourceBandsMatchWholeTexture()
{
    QFETCH(int, format);
    QFETCH(int, depth);

    const QSize source(1024, 1024);
    const QSize output(1031, 1100);
    QVERIFY(StripComposer::streams(source, output, depth));
    const QImage image = noiseSource(QImage::Format(format), source, 11);
    const ChannelState red = sourceSlot(TextureChannel::Red, image, TextureChannel::Blue, false);
    const ChannelState green = sourceSlot(TextureChannel::Green, image, TextureChannel::Red, true);
    const ChannelState blue(TextureChannel::Blue);
    const ChannelState alpha = sourceSlot(TextureChannel::Alpha, image, TextureChannel::Alpha, false);
    const std::array<const ChannelState *, 4> states = {&red, &green, &blue, &alpha};

    const QImage whole = wholeTexture(states, output, true, depth);
    QVERIFY(!whole.isNull());
    QVERIFY(samePixels(composedInBands(states, output, true, depth, 64), whole));
    QVERIFY(samePixels(composedInBands(states, output, true, depth, 5), whole));
}

void TestStripComposer::constantsAndEmptySlotsMatch_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<bool>("useAlpha");
    QTest::addColumn<QSize>("source");

    for (const int depth : {8, 16}) {
        for (const bool inverted : {false, true}) {
            for (const bool useAlpha : {false, true}) {
                QTest::addRow("%d-bit%s%s same size", depth, inverted ? " inverted" : "", useAlpha ? " alpha" : "")
                    << depth << inverted << useAlpha << QSize(9, 7);
                QTest::addRow("%d-bit%s%s scaled", depth, inverted ? " inverted" : "", useAlpha ? " alpha" : "")
                    << depth << inverted << useAlpha << QSize(31, 29);
            }
        }
    }
}

// Constants (one-pixel images at 8 and 16 bits) and empty states beside a source, inverted or
// not: both read whole, on the direct path (a source at the output size) and the planes' path.
void TestStripComposer::constantsAndEmptySlotsMatch()
{
    QFETCH(int, depth);
    QFETCH(bool, inverted);
    QFETCH(bool, useAlpha);
    QFETCH(QSize, source);

    const QSize output(9, 7);
    const ChannelState red = sourceSlot(TextureChannel::Red, TextureProcessor::flatImage(77), TextureChannel::Red, inverted);
    const QImage flat16 = TextureProcessor::flatImage16(40000);
    const ChannelState green = sourceSlot(TextureChannel::Green, flat16, TextureChannel::Red, !inverted);
    ChannelState blue(TextureChannel::Blue);
    blue.inverted = inverted;
    const ChannelState alpha = sourceSlot(TextureChannel::Alpha, noiseSource(QImage::Format_RGBA8888, source, 3),
                                          TextureChannel::Green, inverted);
    for (const bool emptyAlpha : {false, true}) {
        ChannelState alphaSlot = emptyAlpha ? ChannelState(TextureChannel::Alpha) : alpha;
        alphaSlot.inverted = inverted;
        const std::array<const ChannelState *, 4> states = {&red, &green, &blue, &alphaSlot};
        const QImage whole = wholeTexture(states, output, useAlpha, depth);
        QVERIFY(!whole.isNull());
        for (const int height : kBandHeights) {
            const QImage banded = composedInBands(states, output, useAlpha, depth, height ? height : output.height());
            QVERIFY(samePixels(banded, whole));
        }
    }
}

void TestStripComposer::scaledRowsMatchWholeScaling_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("output");

    for (const SizePair &pair : kSizePairs)
        QTest::newRow(pair.name) << pair.source << pair.output;
    QTest::newRow("large up") << QSize(1024, 1024) << QSize(1100, 1031);
    QTest::newRow("many to few") << QSize(300, 1000) << QSize(7, 3);
    QTest::newRow("few to many") << QSize(3, 2) << QSize(40, 300);
}

// Every band of output rows from a window cut to exactly sourceRows() equals those rows of the
// whole scaling: gray planes and components read in place, at 8 bits where the pair goes by
// area and at 16 bits for every pair. A row read outside the window would be outside its
// buffer, which the sanitizers report.
void TestStripComposer::scaledRowsMatchWholeScaling()
{
    QFETCH(QSize, source);
    QFETCH(QSize, output);

    const QImage gray = noiseSource(QImage::Format_Grayscale8, source, 5);
    const QImage argb = noiseSource(QImage::Format_ARGB32, source, 6);
    const QImage gray16 = noiseSource(QImage::Format_Grayscale16, source, 7);
    const QImage rgba64 = noiseSource(QImage::Format_RGBA64, source, 8);
    const bool byArea = PlaneScaler::resamplesByArea(source, output);
    const QImage whole8 = byArea ? PlaneScaler::scaled(gray, output) : QImage();
    const QImage wholeComponent = byArea ? PlaneScaler::scaledComponent(argb, 8, output) : QImage();
    const QImage whole16 = PlaneScaler::scaled16(gray16, output);
    const QImage wholeComponent16 = PlaneScaler::scaledComponent16(rgba64, 2, output);

    for (const int height : {1, 2, 7, 64}) {
        for (int y0 = 0; y0 < output.height(); y0 += height) {
            const int y1 = std::min(output.height(), y0 + height);
            const auto [first, last] = PlaneScaler::sourceRows(source.height(), output.height(), y0, y1);
            QVERIFY(first >= 0 && first < last && last <= source.height());
            const PlaneScaler::Band band = {source, first, output, y0, y1};
            const QImage expected16 = cutRows(whole16, y0, y1);
            QVERIFY(samePixels(PlaneScaler::scaledRows16(cutRows(gray16, first, last), band), expected16));
            QVERIFY(samePixels(PlaneScaler::scaledComponentRows16(cutRows(rgba64, first, last), 2, band),
                               cutRows(wholeComponent16, y0, y1)));
            if (!byArea)
                continue;
            QVERIFY(samePixels(PlaneScaler::scaledRows(cutRows(gray, first, last), band), cutRows(whole8, y0, y1)));
            QVERIFY(samePixels(PlaneScaler::scaledComponentRows(cutRows(argb, first, last), 8, band),
                               cutRows(wholeComponent, y0, y1)));
        }
    }
}

void TestStripComposer::streamsOnlyWhereOurScalingRuns_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<bool>("streams8");

    QTest::newRow("same") << QSize(13, 11) << QSize(13, 11) << true;
    QTest::newRow("down by area") << QSize(41, 37) << QSize(13, 11) << true;
    QTest::newRow("one axis by area") << QSize(41, 5) << QSize(13, 17) << true;
    QTest::newRow("large up") << QSize(1024, 1024) << QSize(1100, 1031) << true;
    QTest::newRow("up") << QSize(5, 4) << QSize(13, 11) << false;
    QTest::newRow("slightly down") << QSize(13, 11) << QSize(10, 9) << false;
    QTest::newRow("constant") << QSize(1, 1) << QSize(13, 11) << true;
}

// The toolkit's own scaling (8-bit pairs it draws bilinearly) needs the whole plane; every
// other pair, and any at 16 bits, goes band by band. A constant reads whole and streams.
void TestStripComposer::streamsOnlyWhereOurScalingRuns()
{
    QFETCH(QSize, source);
    QFETCH(QSize, output);
    QFETCH(bool, streams8);

    QCOMPARE(StripComposer::streams(source, output, 8), streams8);
    QVERIFY(StripComposer::streams(source, output, 16));
    if (source == QSize(1, 1))
        QCOMPARE(StripComposer::sourceRows(source, output, 5, 9), std::make_pair(0, 1));
}

// A band of a very wide texture is only a few dozen rows: it must still be shared out over
// the cores, and no row may be left out or done twice.
void TestStripComposer::rowBandsCoverEveryRowOnce_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shared");
    QTest::newRow("no rows") << 0 << 4096 << false;
    QTest::newRow("one row") << 1 << 16384 << false;
    QTest::newRow("a narrow band") << 120 << 64 << false;
    QTest::newRow("a 4096-wide band") << 120 << 4096 << false;
    QTest::newRow("a 16384-wide band") << 120 << 16384 << true;
    QTest::newRow("a tall image") << 4097 << 1024 << true;
}

void TestStripComposer::rowBandsCoverEveryRowOnce()
{
    QFETCH(int, rows);
    QFETCH(int, width);
    QFETCH(bool, shared);
    std::vector<std::atomic<int>> done(static_cast<size_t>(rows));
    std::atomic<int> bands{0};
    Parallel::forEachRowBand(rows, width, [&](int first, int end) {
        ++bands;
        for (int row = first; row < end; ++row)
            ++done[size_t(row)];
    });
    QVERIFY(std::all_of(done.cbegin(), done.cend(), [](const std::atomic<int> &count) { return count == 1; }));
    if (shared && QThread::idealThreadCount() > 1)
        QVERIFY(bands > 1);
}

// A band's memory is kept for the next band of its size: it must come back as a fresh one
// does, all zeros, and never while an image still holds it.
void TestStripComposer::releasedBandsComeBackCleared()
{
    const QSize size(1024, 1024); // 4 MB in RGBA
    QImage first = ImageAllocator::allocate(size, QImage::Format_RGBA8888);
    first.fill(Qt::red);
    QImage second = ImageAllocator::allocate(size, QImage::Format_RGBA8888);
    QVERIFY(second.constBits() != first.constBits());
    second.fill(Qt::blue);
    first = QImage();
    const QImage third = ImageAllocator::allocate(size, QImage::Format_RGBA8888);
    QVERIFY(third.constBits() != second.constBits());
    QVERIFY(std::all_of(third.constBits(), third.constBits() + third.sizeInBytes(), [](uchar byte) { return byte == 0; }));
    QCOMPARE(second.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::blue));
}

void TestStripComposer::bandsAllocatedOnManyThreadsStayApart()
{
    std::vector<int> faults(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < int(faults.size()); ++t) {
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 50; ++round) {
                QImage band = ImageAllocator::allocate(QSize(1024, 512 + t % 2), QImage::Format_RGBA8888);
                const uchar mark = uchar(t * 50 + round);
                std::fill(band.bits(), band.bits() + band.sizeInBytes(), mark);
                std::this_thread::yield();
                if (!std::all_of(band.constBits(), band.constBits() + band.sizeInBytes(),
                                 [mark](uchar byte) { return byte == mark; }))
                    ++faults[size_t(t)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(faults, std::vector<int>(faults.size(), 0));
}

QTEST_GUILESS_MAIN(TestStripComposer)
#include "tst_stripcomposer.moc"
