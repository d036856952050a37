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
    void sixteenBitsMatchToolkit_data();
    void sixteenBitsMatchToolkit();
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

void ScalerTest::sixteenBitsMatchToolkit_data()
{
    QTest::addColumn<QImage>("plane");
    QTest::addColumn<QSize>("size");
    // Every way the toolkit goes at 16 bits: both axes down, each down with the other up, both
    // up from a large source (its blends lose alpha, which its conversion reads), near
    // neighbours either side of where it stops resampling by area, and the pairs it draws.
    const QSize pairs[][2] = {
        {{100, 100}, {7, 7}},       {{1000, 1000}, {64, 64}},   {{257, 63}, {1, 7}},
        {{100, 37}, {1000, 5}},     {{37, 100}, {5, 1000}},     {{64, 1}, {1, 7}},
        {{1, 64}, {200, 10}},       {{1024, 1024}, {1500, 1500}}, {{1023, 1025}, {1500, 1500}},
        {{1024, 1024}, {1500, 700}}, {{1024, 1024}, {700, 1500}}, {{1024, 1024}, {600, 600}},
        {{1001, 1001}, {500, 500}}, {{1000, 1000}, {500, 500}}, {{1100, 1000}, {2048, 1024}},
        {{100, 100}, {130, 130}},   {{64, 64}, {255, 255}},     {{7, 5}, {1, 1}},
    };
    for (const auto &pair : pairs) {
        const QByteArray name = QByteArray::number(pair[0].width()) + "x" + QByteArray::number(pair[0].height())
            + " to " + QByteArray::number(pair[1].width()) + "x" + QByteArray::number(pair[1].height());
        QTest::newRow("noise " + name) << noise16(pair[0], QImage::Format_Grayscale16, quint32(pair[1].width()))
                                       << pair[1];
        QTest::newRow("gradient " + name) << gradientPlane16(pair[0]) << pair[1];
    }
}

void ScalerTest::sixteenBitsMatchToolkit()
{
    QFETCH(QImage, plane);
    QFETCH(QSize, size);
    const QImage expected = plane.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage actual = PlaneScaler::scaled16(plane, size);
    QCOMPARE(actual.format(), QImage::Format_Grayscale16);
    QCOMPARE(actual.size(), size);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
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
                              {{1024, 1024}, {1100, 1300}}}; // both up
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

// A 16-bit component read in place scales to the bytes the toolkit gives for its plane.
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
    const QImage expected = plane.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage actual = PlaneScaler::scaledComponent16(image, component, to);
    QCOMPARE(actual.format(), QImage::Format_Grayscale16);
    QCOMPARE(actual.size(), to);
    QVERIFY2(actual == expected, firstDifference(actual, expected).constData());
}

void ScalerTest::sameSizeKeepsPlane()
{
    const QImage plane = noisePlane(QSize(9, 4));
    QCOMPARE(PlaneScaler::scaled(plane, plane.size()), plane);
}

void ScalerTest::emptySizeGivesNull()
{
    const QImage plane = noisePlane(QSize(9, 4));
    QVERIFY(PlaneScaler::scaled(plane, QSize(0, 5)).isNull());
    QVERIFY(PlaneScaler::scaled(QImage(), QSize(5, 5)).isNull());
}

QTEST_GUILESS_MAIN(ScalerTest)
#include "tst_scaler.moc"
