#include "core/PlaneScaler.h"
#include "TestData.h"

#include <QTest>

#include <algorithm>

namespace {

// Sides that reach every way the resampling can go between them: one pixel, odd and even
// small sides, near neighbours (a step of less than two pixels), a side just below and
// above a power of two, the thumbnail side, and the window's and command line's sides.
const int kSides[] = {1, 2, 3, 5, 7, 16, 63, 64, 65, 100, 128, 255, 257, 512, 1000, 1024};

// A gray plane of repeatable noise: every value, no two neighbours alike.
QImage noisePlane(const QSize &size)
{
    return TestData::noise(size, QImage::Format_Grayscale8, quint32(size.width() * 7919 + size.height()));
}

// A gray plane rising left to right and top to bottom, crossing the full range.
QImage gradientPlane(const QSize &size)
{
    QImage plane(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = plane.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            row[x] = uchar((x * 255 / std::max(1, size.width() - 1) + y * 255 / std::max(1, size.height() - 1)) / 2);
    }
    return plane;
}

// Repeatable 16-bit noise over the full range in `format` (Format_Grayscale16, RGBX64 or
// RGBA64): values no 8-bit source has, so that no rounding hides behind a factor of 257.
QImage noise16(const QSize &size, QImage::Format format, quint32 seed)
{
    QImage image(size, format);
    const int components = format == QImage::Format_Grayscale16 ? 1 : 4;
    for (int y = 0; y < size.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int i = 0; i < size.width() * components; ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = quint16(seed >> 16);
        }
    }
    return image;
}

// A 16-bit gray plane rising across and down over the full range, the darkest values
// included, where the toolkit's conversion back to gray moves values most.
QImage gradientPlane16(const QSize &size)
{
    QImage plane(size, QImage::Format_Grayscale16);
    for (int y = 0; y < size.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = quint16((x * 65535LL / std::max(1, size.width() - 1) + y * 65535LL / std::max(1, size.height() - 1)) / 2);
    }
    return plane;
}

// Sample `x` of row `y` of an 8-bit or 16-bit gray plane.
int sampleAt(const QImage &plane, int x, int y)
{
    if (plane.format() == QImage::Format_Grayscale16)
        return reinterpret_cast<const quint16 *>(plane.constScanLine(y))[x];
    return plane.constScanLine(y)[x];
}

// The first differing pixel, for a readable failure.
QByteArray firstDifference(const QImage &actual, const QImage &expected)
{
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int a = sampleAt(actual, x, y);
            const int e = sampleAt(expected, x, y);
            if (a != e)
                return QStringLiteral("(%1, %2): %3, expected %4").arg(x).arg(y).arg(a).arg(e).toUtf8();
        }
    }
    return {};
}

} // namespace

class ScalerTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesToolkitSmoothScale_data();
    void matchesToolkitSmoothScale();
    void largeSidesMatchToolkit_data();
    void largeSidesMatchToolkit();
    void componentMatchesItsPlane_data();
    void componentMatchesItsPlane();
    void sixteenBitsKeepToolkitArithmetic_data();
    void sixteenBitsKeepToolkitArithmetic();
    void sixteenBitsPaintedPairsResampleByArea_data();
    void sixteenBitsPaintedPairsResampleByArea();
    void flatPlanesStayFlat_data();
    void flatPlanesStayFlat();
    void everyLevelSurvives_data();
    void everyLevelSurvives();
    void eightBitLevelsAgree_data();
    void eightBitLevelsAgree();
    void sixteenBitComponentMatchesItsPlane_data();
    void sixteenBitComponentMatchesItsPlane();
    void sameSizeKeepsPlane();
    void emptySizeGivesNull();
};

void ScalerTest::matchesToolkitSmoothScale_data()
{
    QTest::addColumn<QImage>("plane");
    QTest::addColumn<QSize>("size");
    // Square to square over every pair of sides, on noise.
    for (int from : kSides) {
        for (int to : kSides) {
            if (from == to)
                continue;
            const QByteArray name = QByteArray::number(from) + " to " + QByteArray::number(to);
            QTest::newRow("noise " + name) << noisePlane(QSize(from, from)) << QSize(to, to);
        }
    }
    // Non-square and mixed: each axis its own way, from a non-square source.
    const QSize sources[] = {{100, 37}, {37, 100}, {1, 64}, {64, 1}, {257, 63}};
    const QSize targets[] = {{200, 10}, {10, 200}, {64, 64}, {1, 7}, {7, 1}, {1000, 5}, {128, 257}};
    for (const QSize &from : sources) {
        for (const QSize &to : targets) {
            const QByteArray name = QByteArray::number(from.width()) + "x" + QByteArray::number(from.height()) + " to "
                + QByteArray::number(to.width()) + "x" + QByteArray::number(to.height());
            QTest::newRow("noise " + name) << noisePlane(from) << to;
            QTest::newRow("gradient " + name) << gradientPlane(from) << to;
        }
    }
    // Gradients across the sides the window offers.
    for (int from : {128, 255, 1024}) {
        for (int to : {1, 64, 128, 513, 1024}) {
            if (from != to)
                QTest::newRow(QByteArray("gradient ") + QByteArray::number(from) + " to " + QByteArray::number(to))
                    << gradientPlane(QSize(from, from)) << QSize(to, to);
        }
    }
}

void ScalerTest::matchesToolkitSmoothScale()
{
    QFETCH(QImage, plane);
    QFETCH(QSize, size);
    const QImage expected = plane.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage actual = PlaneScaler::scaled(plane, size);
    QCOMPARE(actual.format(), QImage::Format_Grayscale8);
    QCOMPARE(actual.size(), size);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
}

void ScalerTest::largeSidesMatchToolkit_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("4096 to 1024") << QSize(4096, 4096) << QSize(1024, 1024);
    QTest::newRow("4096 to 4096x1024") << QSize(4096, 4096) << QSize(4096, 1024);
    QTest::newRow("4096 to 64") << QSize(4096, 4096) << QSize(64, 64);
    QTest::newRow("2048 to 4096") << QSize(2048, 2048) << QSize(4096, 4096);
    QTest::newRow("4096 to 1x4096") << QSize(4096, 4096) << QSize(1, 4096);
    QTest::newRow("3000x700 to 1024x2048") << QSize(3000, 700) << QSize(1024, 2048);
    // Either side of where the toolkit turns from bilinear drawing to resampling by area.
    QTest::newRow("1024 to 1500") << QSize(1024, 1024) << QSize(1500, 1500);
    QTest::newRow("1023x1025 to 1500") << QSize(1023, 1025) << QSize(1500, 1500);
    QTest::newRow("1024 to 600") << QSize(1024, 1024) << QSize(600, 600);
    QTest::newRow("1000 to 500") << QSize(1000, 1000) << QSize(500, 500);
    QTest::newRow("1001 to 500") << QSize(1001, 1001) << QSize(500, 500);
}

void ScalerTest::largeSidesMatchToolkit()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage plane = noisePlane(from);
    const QImage expected = plane.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage actual = PlaneScaler::scaled(plane, to);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
}

void ScalerTest::componentMatchesItsPlane_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    // Pairs resampled by area; the toolkit draws the others, from the plane.
    const QSize pairs[][2] = {{{4096, 1024}, {64, 64}},   // across first, the thumbnail
                              {{1024, 1024}, {1500, 700}}, // up across and down
                              {{257, 63}, {1, 7}}};
    for (const auto &pair : pairs) {
        for (int shift : {0, 8, 16, 24}) {
            const QByteArray name = QByteArray::number(pair[0].width()) + "x" + QByteArray::number(pair[0].height())
                + " to " + QByteArray::number(pair[1].width()) + "x" + QByteArray::number(pair[1].height())
                + ", bits " + QByteArray::number(shift);
            QTest::newRow("ARGB32 " + name) << QImage::Format_ARGB32 << shift << pair[0] << pair[1];
            if (shift < 24)
                QTest::newRow("RGB32 " + name) << QImage::Format_RGB32 << shift << pair[0] << pair[1];
        }
    }
}

// A component read in place scales to the bytes of its own plane scaled.
void ScalerTest::componentMatchesItsPlane()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, shift);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage image = TestData::noise(from, format, quint32(shift + 3));
    QImage plane(from, QImage::Format_Grayscale8);
    for (int y = 0; y < from.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < from.width(); ++x)
            plane.scanLine(y)[x] = uchar(in[x] >> shift);
    }
    const QImage expected = plane.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage actual = PlaneScaler::scaledComponent(image, shift, to);
    QCOMPARE(actual.size(), to);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
}

namespace {

// Pairs of sizes at 16 bits: both axes down, each down with the other up, both up from a
// large source, near neighbours either side of where the toolkit stops resampling by area,
// and pairs it paints instead.
const QSize kPairs16[][2] = {
    {{100, 100}, {7, 7}},       {{1000, 1000}, {64, 64}},   {{257, 63}, {1, 7}},
    {{100, 37}, {1000, 5}},     {{37, 100}, {5, 1000}},     {{64, 1}, {1, 7}},
    {{1, 64}, {200, 10}},       {{1024, 1024}, {1500, 1500}}, {{1023, 1025}, {1500, 1500}},
    {{1024, 1024}, {1500, 700}}, {{1024, 1024}, {700, 1500}}, {{1024, 1024}, {600, 600}},
    {{1001, 1001}, {500, 500}}, {{1000, 1000}, {500, 500}}, {{1100, 1000}, {2048, 1024}},
    {{100, 100}, {130, 130}},   {{64, 64}, {255, 255}},     {{7, 5}, {1, 1}},
    {{300, 200}, {160, 101}},   {{1024, 1024}, {1024, 1500}}, {{100, 100}, {100, 60}},
};

QByteArray pairName(const QSize &from, const QSize &to)
{
    return QByteArray::number(from.width()) + "x" + QByteArray::number(from.height()) + " to "
        + QByteArray::number(to.width()) + "x" + QByteArray::number(to.height());
}

// A 64-bit image whose red, green and blue are the 16-bit gray `plane`, alpha opaque.
QImage colourOf(const QImage &plane, QImage::Format format)
{
    QImage image(plane.size(), format);
    for (int y = 0; y < plane.height(); ++y) {
        const quint16 *in = reinterpret_cast<const quint16 *>(plane.constScanLine(y));
        quint16 *out = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < plane.width(); ++x) {
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[x];
            out[4 * x + 3] = 65535;
        }
    }
    return image;
}

// Component `component` of every pixel of a 64-bit image, raw, as a 16-bit gray plane.
QImage componentOf(const QImage &image, int component)
{
    QImage plane(image.size(), QImage::Format_Grayscale16);
    for (int y = 0; y < image.height(); ++y) {
        const quint16 *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        quint16 *out = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out[x] = in[4 * x + component];
    }
    return plane;
}

// The smallest and largest of actual - expected over every pixel.
std::pair<int, int> differenceRange(const QImage &actual, const QImage &expected)
{
    std::pair<int, int> range = {0, 0};
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int d = sampleAt(actual, x, y) - sampleAt(expected, x, y);
            range = {std::min(range.first, d), std::max(range.second, d)};
        }
    }
    return range;
}

// The weights of output `i` over the samples of one axis, computed plainly in double
// precision: linear between the two samples around the output's centre when it grows or
// stays, each sample's covered share of the output's span when it shrinks.
std::vector<std::pair<int, double>> plainWeights(int source, int output, int i)
{
    if (output >= source) {
        const double centre = std::clamp((i + 0.5) * source / output - 0.5, 0.0, double(source - 1));
        const int k = int(centre);
        const double f = centre - k;
        if (f == 0)
            return {{k, 1.0}};
        return {{k, 1 - f}, {k + 1, f}};
    }
    const double from = double(i) * source / output;
    const double to = double(i + 1) * source / output;
    std::vector<std::pair<int, double>> weights;
    for (int k = int(from); k < to && k < source; ++k)
        weights.push_back({k, (std::min(to, k + 1.0) - std::max(from, double(k))) * output / source});
    return weights;
}

// `plane` at `size` by the plain box/linear resampling above, unrounded.
std::vector<double> plainResampled(const QImage &plane, const QSize &size)
{
    std::vector<double> out;
    for (int y = 0; y < size.height(); ++y) {
        const auto down = plainWeights(plane.height(), size.height(), y);
        for (int x = 0; x < size.width(); ++x) {
            const auto across = plainWeights(plane.width(), size.width(), x);
            double value = 0;
            for (const auto &[row, wy] : down)
                for (const auto &[column, wx] : across)
                    value += wy * wx * sampleAt(plane, column, row);
            out.push_back(value);
        }
    }
    return out;
}

// The largest step between neighbouring samples.
int largestStep(const QImage &plane)
{
    int step = 0;
    for (int y = 0; y < plane.height(); ++y) {
        for (int x = 0; x < plane.width(); ++x) {
            if (x + 1 < plane.width())
                step = std::max(step, std::abs(sampleAt(plane, x + 1, y) - sampleAt(plane, x, y)));
            if (y + 1 < plane.height())
                step = std::max(step, std::abs(sampleAt(plane, x, y + 1) - sampleAt(plane, x, y)));
        }
    }
    return step;
}

QImage flatPlane16(const QSize &size, quint16 value)
{
    QImage plane(size, QImage::Format_Grayscale16);
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(reinterpret_cast<quint16 *>(plane.scanLine(y)), size.width(), value);
    return plane;
}

// A plane of `size` running through every 16-bit level in order, each as often.
QImage ramp16(const QSize &size)
{
    const qint64 count = qint64(size.width()) * size.height();
    QImage plane(size, QImage::Format_Grayscale16);
    for (int y = 0; y < size.height(); ++y) {
        quint16 *row = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = quint16((qint64(y) * size.width() + x) * 65536 / count);
    }
    return plane;
}

int distinctLevels(const QImage &plane)
{
    std::vector<bool> seen(65536);
    int count = 0;
    for (int y = 0; y < plane.height(); ++y) {
        for (int x = 0; x < plane.width(); ++x) {
            const int value = sampleAt(plane, x, y);
            count += seen[size_t(value)] ? 0 : 1;
            seen[size_t(value)] = true;
        }
    }
    return count;
}

} // namespace

void ScalerTest::sixteenBitsKeepToolkitArithmetic_data()
{
    QTest::addColumn<QImage>("plane");
    QTest::addColumn<QSize>("size");
    for (const auto &pair : kPairs16) {
        if (!PlaneScaler::resamplesByArea(pair[0], pair[1]))
            continue;
        QTest::newRow("noise " + pairName(pair[0], pair[1]))
            << noise16(pair[0], QImage::Format_Grayscale16, quint32(pair[1].width())) << pair[1];
        QTest::newRow("gradient " + pairName(pair[0], pair[1])) << gradientPlane16(pair[0]) << pair[1];
    }
}

// Where the toolkit resamples by area, a 16-bit plane scales to the value its arithmetic
// gives for a channel of an opaque colour image, read raw: no conversion to gray between.
// Growing both ways, its 64-bit blend rounds each side down on its own (a unit a blend,
// its alpha drifting likewise); ours rounds once, up to a unit above per blend.
void ScalerTest::sixteenBitsKeepToolkitArithmetic()
{
    QFETCH(QImage, plane);
    QFETCH(QSize, size);
    const QImage actual = PlaneScaler::scaled16(plane, size);
    QCOMPARE(actual.format(), QImage::Format_Grayscale16);
    QCOMPARE(actual.size(), size);
    if (size.width() >= plane.width() && size.height() >= plane.height()) {
        const QImage toolkit = colourOf(plane, QImage::Format_RGBX64)
                                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto [low, high] = differenceRange(actual, componentOf(toolkit, 0));
        QVERIFY2(low >= 0 && high <= 2, qPrintable(QStringLiteral("%1 to %2").arg(low).arg(high)));
        return;
    }
    const QImage toolkit = colourOf(plane, QImage::Format_RGBA64)
                               .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(distinctLevels(componentOf(toolkit, 3)), 1); // still opaque: red is its arithmetic
    const QImage expected = componentOf(toolkit, 0);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
}

void ScalerTest::sixteenBitsPaintedPairsResampleByArea_data()
{
    QTest::addColumn<QImage>("plane");
    QTest::addColumn<QSize>("size");
    for (const auto &pair : kPairs16) {
        if (PlaneScaler::resamplesByArea(pair[0], pair[1]))
            continue;
        QTest::newRow("gradient " + pairName(pair[0], pair[1])) << gradientPlane16(pair[0]) << pair[1];
    }
}

// Pairs the toolkit would paint are resampled by area too, as it resamples larger sources:
// each value near a plain box/linear resampling, off by the two roundings down and what the
// weights' 8-bit steps and the 16.16 positions' drift make of the steepest step.
void ScalerTest::sixteenBitsPaintedPairsResampleByArea()
{
    QFETCH(QImage, plane);
    QFETCH(QSize, size);
    const QImage actual = PlaneScaler::scaled16(plane, size);
    QCOMPARE(actual.size(), size);
    const std::vector<double> expected = plainResampled(plane, size);
    const double tolerance = 3 + largestStep(plane) / 32.0;
    double worst = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            worst = std::max(worst, std::abs(sampleAt(actual, x, y) - expected[size_t(y * size.width() + x)]));
    QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("off by %1, allowed %2").arg(worst).arg(tolerance)));
}

void ScalerTest::flatPlanesStayFlat_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    for (const int value : {0, 1, 150, 298, 32768, 65534, 65535}) {
        for (const auto &pair : kPairs16)
            QTest::newRow(QByteArray::number(value) + ", " + pairName(pair[0], pair[1])) << value << pair[0] << pair[1];
    }
}

// A flat plane stays flat, at every value and pair, as a plane and read in place.
void ScalerTest::flatPlanesStayFlat()
{
    QFETCH(int, value);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage plane = flatPlane16(from, quint16(value));
    const QImage expected = flatPlane16(to, quint16(value));
    const QImage actual = PlaneScaler::scaled16(plane, to);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
    const QImage component = PlaneScaler::scaledComponent16(colourOf(plane, QImage::Format_RGBA64), 1, to);
    QVERIFY2(component == expected, firstDifference(component, expected).constData());
}

void ScalerTest::everyLevelSurvives_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("256x256 to 512x512, painted by the toolkit") << QSize(256, 256) << QSize(512, 512);
    QTest::newRow("4096x256 to 8192x256, by area") << QSize(4096, 256) << QSize(8192, 256);
    QTest::newRow("4096x256 to 4096x512, by area") << QSize(4096, 256) << QSize(4096, 512);
}

// A ramp through all 65,536 levels grown twice over keeps every level, as a plane and read
// in place. The toolkit's smooth scaling of the same 16-bit gray plane keeps 2,910 of them
// where it resamples by area: its conversion back to gray loses the rest.
void ScalerTest::everyLevelSurvives()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage ramp = ramp16(from);
    QCOMPARE(distinctLevels(ramp), 65536);
    QCOMPARE(distinctLevels(PlaneScaler::scaled16(ramp, to)), 65536);
    QCOMPARE(distinctLevels(PlaneScaler::scaledComponent16(colourOf(ramp, QImage::Format_RGBX64), 2, to)), 65536);
    if (PlaneScaler::resamplesByArea(from, to))
        QCOMPARE(distinctLevels(ramp.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 2910);
}

void ScalerTest::eightBitLevelsAgree_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    for (const auto &pair : kPairs16) {
        if (PlaneScaler::resamplesByArea(pair[0], pair[1]))
            QTest::newRow(pairName(pair[0], pair[1])) << pair[0] << pair[1];
    }
}

// Eight-bit levels widened (v * 257) scale at 16 bits to at least the 8-bit result * 257,
// and above it by no more than the 8-bit result's roundings down: one (with the four bits
// it drops between the axes, a unit more) when an axis shrinks, two when both grow and
// each blend rounds. Pairs the toolkit paints are left out: at 8 bits scaled() hands them
// to the toolkit's painted path, which samples instead of averaging and differs by far more.
void ScalerTest::eightBitLevelsAgree()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage plane = noisePlane(from);
    QImage wide(from, QImage::Format_Grayscale16);
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            reinterpret_cast<quint16 *>(wide.scanLine(y))[x] = quint16(plane.constScanLine(y)[x] * 257);
    const QImage narrow = PlaneScaler::scaled(plane, to);
    const QImage actual = PlaneScaler::scaled16(wide, to);
    int low = 65535, high = -65535;
    for (int y = 0; y < to.height(); ++y) {
        for (int x = 0; x < to.width(); ++x) {
            const int d = sampleAt(actual, x, y) - 257 * sampleAt(narrow, x, y);
            low = std::min(low, d);
            high = std::max(high, d);
        }
    }
    const bool bothGrow = to.width() >= from.width() && to.height() >= from.height();
    QVERIFY2(low >= 0 && high <= (bothGrow ? 2 * 257 : 257), qPrintable(QStringLiteral("%1 to %2").arg(low).arg(high)));
}

void ScalerTest::sixteenBitComponentMatchesItsPlane_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("component");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    // Pairs resampled by area, one for each order the resampling takes.
    const QSize pairs[][2] = {{{1024, 300}, {64, 64}},   // both down
                              {{1024, 1024}, {1500, 700}}, // up across, down
                              {{300, 1024}, {64, 1100}},  // down across, up
                              {{1024, 1024}, {1100, 1300}}, // both up
                              {{300, 200}, {350, 220}}};   // a pair the toolkit paints
    for (const auto &pair : pairs) {
        for (int component = 0; component < 4; ++component) {
            const QByteArray name = QByteArray::number(pair[0].width()) + "x" + QByteArray::number(pair[0].height())
                + " to " + QByteArray::number(pair[1].width()) + "x" + QByteArray::number(pair[1].height())
                + ", component " + QByteArray::number(component);
            QTest::newRow("RGBA64 " + name) << QImage::Format_RGBA64 << component << pair[0] << pair[1];
            if (component < 3)
                QTest::newRow("RGBX64 " + name) << QImage::Format_RGBX64 << component << pair[0] << pair[1];
        }
    }
}

// A 16-bit component read in place scales to the bytes its plane scales to.
void ScalerTest::sixteenBitComponentMatchesItsPlane()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, component);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage image = noise16(from, format, quint32(component + 5));
    QImage plane(from, QImage::Format_Grayscale16);
    for (int y = 0; y < from.height(); ++y) {
        const quint16 *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
        quint16 *out = reinterpret_cast<quint16 *>(plane.scanLine(y));
        for (int x = 0; x < from.width(); ++x)
            out[x] = in[4 * x + component];
    }
    const QImage expected = PlaneScaler::scaled16(plane, to);
    const QImage actual = PlaneScaler::scaledComponent16(image, component, to);
    QCOMPARE(actual.format(), QImage::Format_Grayscale16);
    QCOMPARE(actual.size(), to);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
}

void ScalerTest::sameSizeKeepsPlane()
{
    const QImage plane = noisePlane(QSize(9, 4));
    QCOMPARE(PlaneScaler::scaled(plane, plane.size()), plane);
    const QImage plane16 = noise16(QSize(9, 4), QImage::Format_Grayscale16, 4);
    QCOMPARE(PlaneScaler::scaled16(plane16, plane16.size()), plane16);
}

void ScalerTest::emptySizeGivesNull()
{
    const QImage plane = noisePlane(QSize(9, 4));
    QVERIFY(PlaneScaler::scaled(plane, QSize(0, 5)).isNull());
    QVERIFY(PlaneScaler::scaled(QImage(), QSize(5, 5)).isNull());
}

QTEST_GUILESS_MAIN(ScalerTest)
#include "tst_scaler.moc"
