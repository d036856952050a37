/*
 * Builds mipmap chains in memory with Mipmaps::build and checks their sizes and pixels against
 * values worked out from the top level. Each test starts from withMips(), sets further options
 * where it needs them, and reads levels through sample(), whose channels 0 to 3 are red, green,
 * blue and alpha. Where an option is under test, the same image is built once per setting, so a
 * difference can come from that option alone. Qt Test runs a function once for each row its _data
 * partner adds.
 */
#include "gputex/Mipmaps.h"
#include "TestData.h"

#include <QTest>

#include <cmath>

// Mipmap chains in-process: their sizes, the box filter against sums worked out here, the
// mean of odd sides, colour under transparent pixels, alpha coverage, and the edge modes.
class GpuMipmapsTest : public QObject
{
    Q_OBJECT

private slots:
    void levelSizes_data();
    void levelSizes();
    void boxIsTheTwoByTwoMean_data();
    void boxIsTheTwoByTwoMean();
    void oddSidesKeepEachMean_data();
    void oddSidesKeepEachMean();
    void colourUnderZeroAlphaIsUnaffected();
    void alphaCoverageIsKept();
    void coverageLeavesAlphaItNeedsNoScaleFor_data();
    void coverageLeavesAlphaItNeedsNoScaleFor();
    void wrapSeesTheOppositeEdge();
};

namespace {

// Both layouts hold four channels per pixel, so pixel 2's alpha is element 2 * 4 + 3 = 11 of its
// row, counted in 16-bit values for RGBA64 and in bytes otherwise. Any format other than RGBA64 is
// read as four bytes per pixel, so callers pass only RGBA8888 or RGBA64. Results run to 255 or
// 65535 by depth.
int sample(const QImage &image, int x, int y, int channel)
{
    if (image.format() == QImage::Format_RGBA64)
        return reinterpret_cast<const quint16 *>(image.constScanLine(y))[x * 4 + channel];
    return image.constScanLine(y)[x * 4 + channel];
}

// The image must have at least one pixel, since the sum is divided by the pixel count. The mean
// stays a double because the caller compares differences smaller than one step.
double channelMean(const QImage &image, int channel)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += sample(image, x, y, channel);
    }
    return sum / (double(image.width()) * image.height());
}

// Only mips is set here. The other options keep their defaults, so the tests that expect a plain
// box mean also depend on the default filter.
GpuTextureOptions withMips()
{
    GpuTextureOptions options;
    options.mips = true;
    return options;
}

} // namespace

void GpuMipmapsTest::levelSizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QSize>>("levels");
    QTest::newRow("square 16") << QSize(16, 16)
                               << QList<QSize>{{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}};
    // Each side halves on its own, rounded down but not below 1: 67, 33, 16, 8, 4, 2, 1 beside 45,
    // 22, 11, 5, 2, 1, 1. The chain ends once both sides are 1.
    QTest::newRow("odd 67 x 45") << QSize(67, 45)
                                 << QList<QSize>{{67, 45}, {33, 22}, {16, 11}, {8, 5}, {4, 2}, {2, 1}, {1, 1}};
    QTest::newRow("one row 5 x 1") << QSize(5, 1) << QList<QSize>{{5, 1}, {2, 1}, {1, 1}};
    QTest::newRow("one pixel") << QSize(1, 1) << QList<QSize>{{1, 1}};
}

void GpuMipmapsTest::levelSizes()
{
    QFETCH(QSize, size);
    QFETCH(QList<QSize>, levels);
    const QList<QImage> chain = Mipmaps::build(TestData::noise(size, QImage::Format_RGBA8888, 3), withMips());
    // The count is compared first because QCOMPARE leaves the function on failure, which keeps
    // levels[i] in range in the loop below.
    QCOMPARE(chain.size(), levels.size());
    for (int i = 0; i < chain.size(); ++i)
        QCOMPARE(chain[i].size(), levels[i]);
}

void GpuMipmapsTest::boxIsTheTwoByTwoMean_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("8 bits") << int(QImage::Format_RGBA8888);
    QTest::newRow("16 bits") << int(QImage::Format_RGBA64);
}

// Level 1 is each 2 x 2's mean rounded, channel by channel; level 2, filtered from level 1
// unrounded, is each 4 x 4's mean rounded once.
void GpuMipmapsTest::boxIsTheTwoByTwoMean()
{
    QFETCH(int, format);
    // Both sides divide by 4, so every 2 x 2 and 4 x 4 block read below lies wholly inside the
    // image.
    const QImage top = TestData::noise(QSize(32, 16), QImage::Format(format), 11);
    const QList<QImage> chain = Mipmaps::build(top, withMips());
    for (int level = 1; level <= 2; ++level) {
        const int span = 1 << level;
        // Level 1 averages 2 x 2 = 4 top pixels, level 2 averages 4 x 4 = 16. Both sums are taken
        // from the top level, so rounding level 1 before filtering level 2 would show up as a
        // mismatch.
        const int count = span * span;
        for (int y = 0; y < chain[level].height(); ++y) {
            for (int x = 0; x < chain[level].width(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    qint64 sum = 0;
                    for (int dy = 0; dy < span; ++dy) {
                        for (int dx = 0; dx < span; ++dx)
                            sum += sample(top, x * span + dx, y * span + dy, c);
                    }
                    // Adding half the count before the integer division rounds to nearest, halves
                    // upwards: a sum of 10 over 4 pixels is 2.5 and gives (10 + 2) / 4 = 3.
                    QCOMPARE(sample(chain[level], x, y, c), int((sum + count / 2) / count));
                }
            }
        }
    }
}

void GpuMipmapsTest::oddSidesKeepEachMean_data()
{
    QTest::addColumn<QSize>("size");
    // Halving 5 x 7 gives 2 x 3. Plain pairs would cover only 4 of the 5 columns and 6 of the 7
    // rows, so the filter has to spread the odd column and row over its output pixels.
    QTest::newRow("5 x 7") << QSize(5, 7);
    QTest::newRow("67 x 45") << QSize(67, 45);
    QTest::newRow("3 x 1") << QSize(3, 1);
}

void GpuMipmapsTest::oddSidesKeepEachMean()
{
    QFETCH(QSize, size);
    const QImage top = TestData::noise(size, QImage::Format_RGBA8888, 5);
    const QList<QImage> chain = Mipmaps::build(top, withMips());
    for (int c = 0; c < 4; ++c) {
        const double mean = channelMean(top, c);
        // Rounding moves a pixel by at most 0.5, so it moves a level's mean by no more than that.
        // A larger drift means source pixels were dropped or weighted unevenly.
        for (const QImage &level : chain)
            QVERIFY2(std::abs(channelMean(level, c) - mean) <= 0.5,
                     qPrintable(QStringLiteral("channel %1 at %2 x %3: %4, not %5")
                                    .arg(c).arg(level.width()).arg(level.height()).arg(channelMean(level, c)).arg(mean)));
    }
}

// Packed channels are data: a transparent pixel's colour is filtered as any other.
void GpuMipmapsTest::colourUnderZeroAlphaIsUnaffected()
{
    QImage transparent = TestData::noise(QSize(16, 16), QImage::Format_RGBA8888, 7);
    QImage opaque = transparent.copy();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Alpha is 0 wherever x + y is not a multiple of 3. The first 2 x 2 block keeps only
            // its corner (0, 0) opaque, so weighting colour by alpha would give a clearly
            // different mean there.
            transparent.scanLine(y)[x * 4 + 3] = (x + y) % 3 ? 0 : 255;
            opaque.scanLine(y)[x * 4 + 3] = 255;
        }
    }
    const QList<QImage> withHoles = Mipmaps::build(transparent, withMips());
    const QList<QImage> solid = Mipmaps::build(opaque, withMips());
    for (int level = 1; level < solid.size(); ++level) {
        for (int y = 0; y < solid[level].height(); ++y) {
            for (int x = 0; x < solid[level].width(); ++x) {
                // The loop stops before channel 3, because the two images differ in alpha by
                // construction.
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(sample(withHoles[level], x, y, c), sample(solid[level], x, y, c));
            }
        }
    }
}

void GpuMipmapsTest::alphaCoverageIsKept()
{
    const QImage top = TestData::noise(QSize(64, 64), QImage::Format_RGBA8888, 9);
    constexpr int kReference = 200;
    const double wanted = Mipmaps::alphaCoverage(top, kReference);
    GpuTextureOptions options = withMips();
    const QList<QImage> plain = Mipmaps::build(top, options);
    options.alphaCoverage = kReference;
    const QList<QImage> kept = Mipmaps::build(top, options);
    // Averaging noise pulls alpha to its mean, so without the option coverage falls away.
    QVERIFY(std::abs(Mipmaps::alphaCoverage(plain[1], kReference) - wanted) > 0.05);
    for (int level = 1; level < kept.size(); ++level) {
        const int pixels = kept[level].width() * kept[level].height();
        // Coverage moves in steps of one pixel, so small levels need more room: 4 x 4 allows 1 /
        // 16 = 0.0625, while 8 x 8 and larger use 0.02. At 1 x 1 the tolerance is 1, which accepts
        // any coverage.
        const double tolerance = std::max(0.02, 1.0 / pixels);
        QVERIFY2(std::abs(Mipmaps::alphaCoverage(kept[level], kReference) - wanted) <= tolerance,
                 qPrintable(QStringLiteral("level %1: %2, not %3").arg(level).arg(Mipmaps::alphaCoverage(kept[level], kReference)).arg(wanted)));
        // Colour is left alone.
        QCOMPARE(sample(kept[level], 0, 0, 0), sample(plain[level], 0, 0, 0));
    }
}

namespace {

// Alpha in the shape each case names, over noise in the colour channels.
QImage alphaShaped(const QString &shape, QImage::Format format)
{
    // The image is built with one byte per channel, because the loop writes alpha through scanLine
    // as bytes. It is converted to the requested format only at the end.
    QImage image = TestData::noise(QSize(64, 64), QImage::Format_RGBA8888, 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inDisc = (x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 20.0 * 20.0;
            // The soft ramp runs from 0 at x = 0 to 180 at x = 63, staying under the reference of
            // 200 it is used with. Any name other than "opaque" or "soft" gives the disc, of
            // radius 20 about the image's centre at 31.5.
            image.scanLine(y)[4 * x + 3] = shape == "opaque" ? 255 : shape == "soft" ? uchar(x * 180 / 63) : inDisc ? 255 : 0;
        }
    }
    return image.convertToFormat(format);
}

// The result is on the image's own scale, up to 255 or 65535, so it may only be compared with that
// of an image of the same format.
int maximumAlpha(const QImage &image)
{
    int maximum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            maximum = std::max(maximum, sample(image, x, y, 3));
    return maximum;
}

} // namespace

void GpuMipmapsTest::coverageLeavesAlphaItNeedsNoScaleFor_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QImage::Format>("format");
    for (const QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_RGBA64}) {
        const char *depth = format == QImage::Format_RGBA64 ? "16 bits" : "8 bits";
        QTest::addRow("opaque, reference 0, %s", depth) << "opaque" << 0 << format;
        QTest::addRow("opaque, reference 128, %s", depth) << "opaque" << 128 << format;
        QTest::addRow("opaque, reference 255, %s", depth) << "opaque" << 255 << format;
        QTest::addRow("soft alpha all under reference 200, %s", depth) << "soft" << 200 << format;
        QTest::addRow("cut-out disc, reference 128, %s", depth) << "disc" << 128 << format;
    }
}

// Coverage keeps what the filter gives where that already has the top level's coverage, or
// the nearest a scale can get: opaque stays opaque, alpha wholly under the reference stays as
// filtered, and a cut-out's inside stays opaque wherever the filtered level is.
void GpuMipmapsTest::coverageLeavesAlphaItNeedsNoScaleFor()
{
    QFETCH(QString, shape);
    QFETCH(int, reference);
    QFETCH(QImage::Format, format);
    const QImage top = alphaShaped(shape, format);
    GpuTextureOptions options = withMips();
    const QList<QImage> plain = Mipmaps::build(top, options);
    options.alphaCoverage = reference;
    const QList<QImage> kept = Mipmaps::build(top, options);
    const double wanted = Mipmaps::alphaCoverage(top, reference);
    for (int level = 1; level < kept.size(); ++level) {
        const QString where = QStringLiteral("level %1").arg(level);
        // For the opaque and soft shapes the whole image must match, colour included, so even a
        // scale that changes one pixel by one step fails.
        if (shape != "disc") {
            QVERIFY2(kept[level] == plain[level], qPrintable(where));
            continue;
        }
        const double gotten = Mipmaps::alphaCoverage(kept[level], reference);
        const double filtered = Mipmaps::alphaCoverage(plain[level], reference);
        // The scaled level may miss the wanted coverage, but by no more than the plain filter
        // does.
        QVERIFY2(std::abs(gotten - wanted) <= std::abs(filtered - wanted), qPrintable(where));
        // A level already within one pixel of the wanted coverage must be left untouched. At 1 x 1
        // that margin is 1, so the last level always has to equal the filtered one.
        if (std::abs(filtered - wanted) <= 1.0 / (kept[level].width() * kept[level].height()))
            QVERIFY2(kept[level] == plain[level], qPrintable(where));
        // Guards against reaching the coverage by dimming the inside of the disc: where the
        // filtered level peaks at 255, the kept one must reach 255 * 9 / 10 = 229.
        QVERIFY2(maximumAlpha(kept[level]) >= maximumAlpha(plain[level]) * 9 / 10,
                 qPrintable(QStringLiteral("%1: alpha tops out at %2").arg(where).arg(maximumAlpha(kept[level]))));
    }
}

// A bright left column: with wrap the right edge of level 1 takes some of it, with clamp none.
void GpuMipmapsTest::wrapSeesTheOppositeEdge()
{
    QImage top(16, 16, QImage::Format_RGBA8888);
    top.fill(Qt::black);
    for (int y = 0; y < 16; ++y)
        top.scanLine(y)[0] = 255;
    GpuTextureOptions options = withMips();
    // The box would give level 1's last pixel only columns 14 and 15 and could not tell the edge
    // modes apart. The test needs a filter that reaches past them, to column 0 when wrapped.
    options.mipFilter = GpuTextureOptions::MipFilter::Kaiser;
    options.mipEdge = GpuTextureOptions::MipEdge::Clamp;
    const QImage clamped = Mipmaps::build(top, options)[1];
    options.mipEdge = GpuTextureOptions::MipEdge::Wrap;
    const QImage wrapped = Mipmaps::build(top, options)[1];
    // Level 1 is 8 x 8, so x = 7 is its right edge. The source rows are all alike, so row 4 simply
    // stands for a row away from the top and bottom.
    QCOMPARE(sample(clamped, 7, 4, 0), 0);
    QVERIFY2(sample(wrapped, 7, 4, 0) >= 10, qPrintable(QString::number(sample(wrapped, 7, 4, 0))));
    // The left edge sees the column itself either way.
    QVERIFY(sample(clamped, 0, 4, 0) > 64);
    QVERIFY(sample(wrapped, 0, 4, 0) > 64);
}

QTEST_GUILESS_MAIN(GpuMipmapsTest)
#include "tst_gpumipmaps.moc"
