/*
 * Holds TextureProcessor to ReferenceProcessor: both are given the same slots, and the images they
 * return must agree in format, size and pixel bytes. The sources are made in memory from fixed
 * seeds, and slotWith wraps each into a ChannelState. Data functions cross source formats,
 * components and inversion with output sizes that keep, shrink or stretch the sources. A few tests
 * state the expected values outright instead, such as the fill of an empty slot. The tests share
 * no state and may run in any order.
 */
#include "ReferenceProcessor.h"
#include "core/TextureProcessor.h"

#include <QRandomGenerator>
#include <QTest>

// Lets ChannelState, and lists of it, travel through addColumn and QFETCH, which store their
// values as meta types.
Q_DECLARE_METATYPE(ChannelState)

namespace {

// A source with varied colours and alphas, so every component differs per pixel.
QImage noisyImage(const QSize &size, QImage::Format format, quint32 seed)
{
    // A fixed seed gives the same pixels on every run, so a failing row can be repeated.
    QRandomGenerator random(seed);
    // The noise is always drawn as ARGB32 and converted at the end. That way premultiplied formats
    // get colours properly multiplied by their alpha, and opaque ones lose the random alpha.
    QImage argb(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = random.generate();
    }
    // Narrow formats lose detail here, which does no harm, since the processor and its reference
    // are both handed the converted image.
    return argb.convertToFormat(format);
}

// Each component follows its own formula, so reading the wrong one shows: entry 100 is red 100,
// green 155, blue 700 % 256 = 188 and alpha 1300 % 256 = 20, or 255 when withAlpha is false. The
// index seed is fixed, so the opaque and the transparent variant of one size have the same indices
// and differ only in their tables.
QImage palettedImage(const QSize &size, bool withAlpha)
{
    QImage image(size, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 200; ++i) // fewer colours than indices: some pixels point past the table
        table.append(qRgba(i, 255 - i, (i * 7) % 256, withAlpha ? (i * 13) % 256 : 255));
    image.setColorTable(table);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            row[x] = uchar(random.bounded(256));
    }
    return image;
}

// Fills the rows as plain 16-bit numbers: one per pixel for Grayscale16 and four for anything
// else, so a row 300 pixels wide takes 300 or 1200. The format must therefore have 16 bits per
// component, as a smaller pixel would make the loop run past the end of the row.
QImage sixteenBitImage(const QSize &size, QImage::Format format)
{
    QImage image(size, format);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<quint16 *>(image.scanLine(y));
        const int values = size.width() * (format == QImage::Format_Grayscale16 ? 1 : 4);
        // The upper bound is excluded, so values cover 0 to 65535. The low bytes are random too,
        // which makes a path that rounds through 8 bits differ from one that does not.
        for (int i = 0; i < values; ++i)
            row[i] = quint16(random.bounded(65536));
    }
    return image;
}

// hasTexture follows the image, so passing a null QImage gives an empty slot that still carries
// its channel and inversion. emptySlotFill sets the flag by hand to get the odd pairing of a null
// image marked as loaded.
ChannelState slotWith(TextureChannel channel, const QImage &image, TextureChannel sourceChannel, bool inverted)
{
    ChannelState state(channel);
    state.image = image;
    state.filePath = QStringLiteral("source.png");
    state.hasTexture = !image.isNull();
    state.sourceChannel = sourceChannel;
    state.inverted = inverted;
    return state;
}

// Format and size are compared first, since the row loop takes both for granted. Two null images
// count as equal, as they have no rows to differ in.
bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.format() != b.format() || a.size() != b.size())
        return false;
    // Only the pixels of a row are compared, not the padding QImage adds to reach a multiple of
    // four bytes, whose content is undefined. An RGB888 row of 37 pixels has 37 * 24 / 8 = 111
    // bytes in a line of 112. The division fits formats with whole bytes per pixel.
    const qsizetype rowBytes = qsizetype(a.width()) * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(rowBytes)) != 0)
            return false;
    }
    return true;
}

// Checks the single plane and then the preview built from the same slot. A failed check leaves
// only this helper, so the caller's loop goes on to its next combination, but the test is still
// counted as failed.
void verifyMatchesReference(const ChannelState &state, const QSize &size)
{
    const QImage plane = TextureProcessor::getImageFromChannelData(state, size);
    // Format and size are checked on their own first, so that a failure names the wrong value,
    // where sameBytes would only say no.
    QCOMPARE(plane.format(), QImage::Format_Grayscale8);
    QCOMPARE(plane.size(), size);
    QVERIFY(sameBytes(plane, ReferenceProcessor::getImageFromChannelData(state, size)));
    QVERIFY(sameBytes(TextureProcessor::buildIsolatedPreview(state, size),
                      ReferenceProcessor::buildIsolatedPreview(state, size)));
}

} // namespace

class TextureProcessorTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a function with the one of the same name ending in _data and runs the test once
    // for each row added there, so both names have to change together.
    void planeMatchesReference_data();
    void planeMatchesReference();
    void packedTextureMatchesReference_data();
    void packedTextureMatchesReference();
    void sourcesAtOutputSizePackAsReference_data();
    void sourcesAtOutputSizePackAsReference();
    void packed16MatchesReference_data();
    void packed16MatchesReference();
    void emptySlotFill_data();
    void emptySlotFill();
    void opaqueSourceReadAsAlpha();
    void graySourceSameForColourComponents();
    void rgbOutputIgnoresAlphaSlot();
    void repeatCallsIdenticalAndSlotUnchanged();
    void sourceChecks();
};

// 22 sources by 5 sizes give 110 rows, and the test tries ten slot settings on each. The formats
// cover different byte orders, 16-bit components, palettes, premultiplied alpha and pixels smaller
// than a byte.
void TextureProcessorTest::planeMatchesReference_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");

    const QSize square(24, 24);
    const struct {
        const char *name;
        QImage image;
    } sources[] = {
        {"ARGB32", noisyImage(square, QImage::Format_ARGB32, 1)},
        {"RGB32", noisyImage(square, QImage::Format_RGB32, 2)},
        {"ARGB32 premultiplied", noisyImage(square, QImage::Format_ARGB32_Premultiplied, 3)},
        {"RGBA8888", noisyImage(square, QImage::Format_RGBA8888, 4)},
        {"RGBA8888 premultiplied", noisyImage(square, QImage::Format_RGBA8888_Premultiplied, 5)},
        {"RGBX8888", noisyImage(square, QImage::Format_RGBX8888, 6)},
        {"RGB888", noisyImage(square, QImage::Format_RGB888, 7)},
        {"BGR888", noisyImage(square, QImage::Format_BGR888, 8)},
        {"Grayscale8", noisyImage(square, QImage::Format_Grayscale8, 9)},
        {"Grayscale16", sixteenBitImage(square, QImage::Format_Grayscale16)},
        {"RGBA64", sixteenBitImage(square, QImage::Format_RGBA64)},
        {"RGBX64", sixteenBitImage(square, QImage::Format_RGBX64).convertToFormat(QImage::Format_RGBX64)},
        {"RGBA64 premultiplied", sixteenBitImage(square, QImage::Format_RGBA64).convertToFormat(QImage::Format_RGBA64_Premultiplied)},
        {"Indexed8 opaque", palettedImage(square, false)},
        {"Indexed8 with alpha", palettedImage(square, true)},
        {"RGB16", noisyImage(square, QImage::Format_RGB16, 10)},
        {"ARGB4444 premultiplied", noisyImage(square, QImage::Format_ARGB4444_Premultiplied, 11)},
        {"Alpha8", noisyImage(square, QImage::Format_Alpha8, 12)},
        {"Mono", noisyImage(square, QImage::Format_Mono, 13)},
        {"non-square 32x12", noisyImage(QSize(32, 12), QImage::Format_ARGB32, 14)},
        {"1x1", noisyImage(QSize(1, 1), QImage::Format_ARGB32, 15)},
        {"flat value", TextureProcessor::flatImage(200)},
    };
    // For the 24x24 sources these mean unscaled, shrunk, grown, grown across while shrunk down,
    // and reduced to a single pixel. The 32x12 and 1x1 sources meet the same sizes with other
    // ratios.
    const QSize sizes[] = {QSize(24, 24), QSize(10, 10), QSize(40, 40), QSize(30, 17), QSize(1, 1)};
    for (const auto &source : sources) {
        for (const QSize &size : sizes) {
            QTest::addRow("%s -> %dx%d", source.name, size.width(), size.height()) << source.image << size;
        }
    }
}

void TextureProcessorTest::planeMatchesReference()
{
    QFETCH(QImage, image);
    QFETCH(QSize, size);
    // Runs through the component values 0 to 4, one more than there are slots in a texture, each
    // plain and inverted. The slot itself stays Green, so only the component read and the
    // inversion vary.
    for (int component = 0; component <= 4; ++component) {
        for (bool inverted : {false, true}) {
            const ChannelState state =
                slotWith(TextureChannel::Green, image, static_cast<TextureChannel>(component), inverted);
            verifyMatchesReference(state, size);
        }
    }
}

// The shared source is 32x32, so the first two rows leave it unscaled and the last two scale it.
void TextureProcessorTest::packedTextureMatchesReference_data()
{
    QTest::addColumn<bool>("useAlpha");
    QTest::addColumn<QSize>("size");
    QTest::newRow("RGBA, same size") << true << QSize(32, 32);
    QTest::newRow("RGB, same size") << false << QSize(32, 32);
    QTest::newRow("RGBA, stretched wide") << true << QSize(50, 20);
    QTest::newRow("RGB, shrunk") << false << QSize(9, 9);
}

void TextureProcessorTest::packedTextureMatchesReference()
{
    QFETCH(bool, useAlpha);
    QFETCH(QSize, size);
    // Red and green read different components of one image, so the packer has to keep two readings
    // of the same source apart.
    const QImage shared = noisyImage(QSize(32, 32), QImage::Format_ARGB32, 21);
    const ChannelState red = slotWith(TextureChannel::Red, shared, TextureChannel::Red, false);
    const ChannelState green = slotWith(TextureChannel::Green, shared, TextureChannel::Alpha, true);
    // At 16x40 this source never has the output's size, so it is scaled in every row, even those
    // named for the same size.
    const ChannelState blue = slotWith(TextureChannel::Blue, noisyImage(QSize(16, 40), QImage::Format_RGB888, 22),
                                       TextureChannel::Blue, false);
    // An empty alpha slot would be filled with 255; inverted it becomes 0, the rule emptySlotFill
    // checks for a single plane.
    ChannelState alpha = slotWith(TextureChannel::Alpha, QImage(), TextureChannel::Alpha, true);

    const QImage packed = TextureProcessor::buildPackedTexture(red, green, blue, alpha, size, useAlpha);
    QCOMPARE(packed.format(), useAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QCOMPARE(packed.size(), size);
    QVERIFY(sameBytes(packed, ReferenceProcessor::buildPackedTexture(red, green, blue, alpha, size, useAlpha)));
}

// Every slot already at the output size (or constant): the packer reads the sources straight
// into the texture, which must give the reference's bytes for every format and component.
void TextureProcessorTest::sourcesAtOutputSizePackAsReference_data()
{
    QTest::addColumn<QList<ChannelState>>("sources");
    QTest::addColumn<bool>("useAlpha");
    // The width of 37 also leaves a padding byte at the end of each RGB888 row, so writing rows as
    // one unbroken run would shift the pixels.
    const QSize size(37, 70); // enough rows for several bands, an odd width
    const QImage argb = noisyImage(size, QImage::Format_ARGB32, 61);
    const QImage rgb32 = noisyImage(size, QImage::Format_RGB32, 62);
    // The last slot asks an opaque image for its alpha, which reads as 255 and is inverted to 0.
    const QList<ChannelState> words = {
        slotWith(TextureChannel::Red, argb, TextureChannel::Red, false),
        slotWith(TextureChannel::Green, argb, TextureChannel::Alpha, true),
        slotWith(TextureChannel::Blue, rgb32, TextureChannel::Green, false),
        slotWith(TextureChannel::Alpha, rgb32, TextureChannel::Alpha, true)};
    const QList<ChannelState> bytes = {
        slotWith(TextureChannel::Red, noisyImage(size, QImage::Format_RGB888, 63), TextureChannel::Blue, true),
        slotWith(TextureChannel::Green, noisyImage(size, QImage::Format_Grayscale8, 64), TextureChannel::Red, false),
        slotWith(TextureChannel::Blue, palettedImage(size, true), TextureChannel::Alpha, false),
        slotWith(TextureChannel::Alpha, noisyImage(size, QImage::Format_RGBA8888, 65), TextureChannel::Green, true)};
    // Two 16-bit RGB layouts and a 16-bit gray have to come down to 8 bits here, next to a BGR
    // source whose red is the last byte of its pixel.
    const QList<ChannelState> wide = {
        slotWith(TextureChannel::Red, sixteenBitImage(size, QImage::Format_Grayscale16), TextureChannel::Red, false),
        slotWith(TextureChannel::Green, sixteenBitImage(size, QImage::Format_RGBA64), TextureChannel::Blue, true),
        slotWith(TextureChannel::Blue, noisyImage(size, QImage::Format_BGR888, 66), TextureChannel::Red, false),
        slotWith(TextureChannel::Alpha, sixteenBitImage(size, QImage::Format_RGBX64), TextureChannel::Alpha, false)};
    // Only blue varies from pixel to pixel. Red is 255 - 77 = 178 throughout, the empty green slot
    // gives 0, and the empty alpha slot gives 255 inverted to 0.
    const QList<ChannelState> constants = {
        slotWith(TextureChannel::Red, TextureProcessor::flatImage(77), TextureChannel::Red, true),
        slotWith(TextureChannel::Green, QImage(), TextureChannel::Red, false),
        slotWith(TextureChannel::Blue, argb, TextureChannel::Blue, false),
        slotWith(TextureChannel::Alpha, QImage(), TextureChannel::Alpha, true)};
    // The RGB rows still pass all four sources; the fourth must simply leave no trace in the
    // output.
    for (bool useAlpha : {true, false}) {
        const char *kind = useAlpha ? "RGBA, " : "RGB, ";
        QTest::newRow(QByteArray(kind) + "32-bit sources") << words << useAlpha;
        QTest::newRow(QByteArray(kind) + "byte sources") << bytes << useAlpha;
        QTest::newRow(QByteArray(kind) + "16-bit and BGR sources") << wide << useAlpha;
        QTest::newRow(QByteArray(kind) + "constants and empty slots") << constants << useAlpha;
    }
}

void TextureProcessorTest::sourcesAtOutputSizePackAsReference()
{
    QFETCH(QList<ChannelState>, sources);
    QFETCH(bool, useAlpha);
    // Must be the size used in the data function. With any other size the slots would be scaled,
    // and the direct reading this test is about would not be exercised.
    const QSize size(37, 70);
    const QImage packed = TextureProcessor::buildPackedTexture(sources[0], sources[1], sources[2], sources[3], size,
                                                               useAlpha);
    QVERIFY(sameBytes(packed, ReferenceProcessor::buildPackedTexture(sources[0], sources[1], sources[2], sources[3],
                                                                     size, useAlpha)));
}

void TextureProcessorTest::packed16MatchesReference_data()
{
    QTest::addColumn<QList<ChannelState>>("sources");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("useAlpha");
    const QSize small(300, 200);
    const QImage rgba64 = sixteenBitImage(small, QImage::Format_RGBA64);
    const QImage rgbx64 = sixteenBitImage(small, QImage::Format_RGBX64);
    // Read in place, as a gray plane, through a plane, and from 8 bits; a large source too,
    // which the toolkit resamples by area even when it grows.
    const QList<ChannelState> components = {
        slotWith(TextureChannel::Red, sixteenBitImage(QSize(1024, 1024), QImage::Format_Grayscale16),
                 TextureChannel::Green, false),
        slotWith(TextureChannel::Green, rgba64, TextureChannel::Green, true),
        slotWith(TextureChannel::Blue, sixteenBitImage(QSize(200, 300), QImage::Format_RGBA64_Premultiplied),
                 TextureChannel::Blue, false),
        slotWith(TextureChannel::Alpha, rgba64, TextureChannel::Alpha, false)};
    // Puts an 8-bit source and an empty slot beside 16-bit ones, so one texture needs widening, a
    // constant and direct 16-bit reading together.
    const QList<ChannelState> mixed = {
        slotWith(TextureChannel::Red, rgbx64, TextureChannel::Red, true),
        slotWith(TextureChannel::Green, noisyImage(small, QImage::Format_ARGB32, 81), TextureChannel::Green, false),
        slotWith(TextureChannel::Blue, QImage(), TextureChannel::Blue, false),
        slotWith(TextureChannel::Alpha, rgbx64, TextureChannel::Alpha, true)};
    // 300x200 is the size of the small sources, which then need no scaling, and 350x220 grows them
    // slightly. 1100x1050 is the one size that enlarges the 1024x1024 source in both directions,
    // while 128x300 shrinks the small sources across and stretches them down.
    const QSize sizes[] = {{64, 40}, {128, 300}, {1100, 1050}, {300, 200}, {350, 220}};
    for (const QSize &size : sizes) {
        const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        for (bool useAlpha : {true, false}) {
            const char *kind = useAlpha ? ", RGBA" : ", RGB";
            // The size and kind are part of the name, so each of the 20 rows has a name of its
            // own.
            QTest::newRow("16-bit components to " + name + kind) << components << size << useAlpha;
            QTest::newRow("mixed depths to " + name + kind) << mixed << size << useAlpha;
        }
    }
}

// The 16-bit texture is the plain one, scaled or not: reading in place and the one-pass
// composition change no byte.
void TextureProcessorTest::packed16MatchesReference()
{
    QFETCH(QList<ChannelState>, sources);
    QFETCH(QSize, size);
    QFETCH(bool, useAlpha);
    const QImage packed = TextureProcessor::buildPackedTexture16(sources[0], sources[1], sources[2], sources[3], size,
                                                                 useAlpha);
    QVERIFY(sameBytes(packed, ReferenceProcessor::buildPackedTexture16(sources[0], sources[1], sources[2], sources[3], size,
                                                                       useAlpha)));
}

// An empty alpha slot means opaque, 255, and an empty colour slot means 0; inversion turns these
// into 0 and 255. The third row for each channel marks a null image as loaded and expects the same
// fill as an empty slot, so the flag alone must not lead to reading the image.
void TextureProcessorTest::emptySlotFill_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<bool>("nullImageButFlagged");
    QTest::addColumn<int>("expected");
    for (int channel = 0; channel < 4; ++channel) {
        const int fill = channel == 3 ? 255 : 0;
        QTest::addRow("channel %d", channel) << channel << false << false << fill;
        QTest::addRow("channel %d inverted", channel) << channel << true << false << 255 - fill;
        QTest::addRow("channel %d null image flagged loaded", channel) << channel << false << true << fill;
    }
}

void TextureProcessorTest::emptySlotFill()
{
    QFETCH(int, channel);
    QFETCH(bool, inverted);
    QFETCH(bool, nullImageButFlagged);
    QFETCH(int, expected);
    ChannelState state(static_cast<TextureChannel>(channel));
    state.inverted = inverted;
    state.hasTexture = nullImageButFlagged;
    const QImage plane = TextureProcessor::getImageFromChannelData(state, QSize(5, 3));
    // Goes pixel by pixel over the five bytes in use, as a line of this plane is padded to eight.
    // The cast to int makes a failure print numbers and not characters.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(int(plane.constScanLine(y)[x]), expected);
}

void TextureProcessorTest::opaqueSourceReadAsAlpha()
{
    // RGB32 carries no alpha of its own, so every pixel must read as 255, or 0 once inverted,
    // whatever its colour.
    const QImage opaque = noisyImage(QSize(8, 8), QImage::Format_RGB32, 31);
    for (bool inverted : {false, true}) {
        const ChannelState state = slotWith(TextureChannel::Alpha, opaque, TextureChannel::Alpha, inverted);
        const QImage plane = TextureProcessor::getImageFromChannelData(state, QSize(8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(int(plane.constScanLine(y)[x]), inverted ? 0 : 255);
    }
}

void TextureProcessorTest::graySourceSameForColourComponents()
{
    // Growing from 12x12 to 20x20 makes the comparison cover scaling as well as reading. Gray has
    // one value per pixel, so red, green and blue must give the same plane.
    const QImage gray = noisyImage(QSize(12, 12), QImage::Format_Grayscale8, 41);
    const QSize size(20, 20);
    const QImage red = TextureProcessor::getImageFromChannelData(
        slotWith(TextureChannel::Red, gray, TextureChannel::Red, false), size);
    for (TextureChannel component : {TextureChannel::Green, TextureChannel::Blue}) {
        QVERIFY(sameBytes(red, TextureProcessor::getImageFromChannelData(
                                   slotWith(TextureChannel::Red, gray, component, false), size)));
    }
}

void TextureProcessorTest::rgbOutputIgnoresAlphaSlot()
{
    const QImage source = noisyImage(QSize(6, 6), QImage::Format_ARGB32, 51);
    const ChannelState red = slotWith(TextureChannel::Red, source, TextureChannel::Red, false);
    const ChannelState empty(TextureChannel::Green);
    // The two alpha slots differ in both component and inversion, so if either leaked into the RGB
    // output the images would differ.
    const ChannelState alphaA = slotWith(TextureChannel::Alpha, source, TextureChannel::Alpha, false);
    const ChannelState alphaB = slotWith(TextureChannel::Alpha, source, TextureChannel::Red, true);
    const QImage a = TextureProcessor::buildPackedTexture(red, empty, empty, alphaA, QSize(6, 6), false);
    const QImage b = TextureProcessor::buildPackedTexture(red, empty, empty, alphaB, QSize(6, 6), false);
    QCOMPARE(a.format(), QImage::Format_RGB888);
    // Six pixels of three bytes need 18; the line may be longer because of padding.
    QCOMPARE(a.bytesPerLine() >= 18, true);
    QVERIFY(sameBytes(a, b));
}

void TextureProcessorTest::repeatCallsIdenticalAndSlotUnchanged()
{
    const QImage source = noisyImage(QSize(16, 16), QImage::Format_ARGB32_Premultiplied, 61);
    const ChannelState slot = slotWith(TextureChannel::Red, source, TextureChannel::Green, true);
    // A deep copy is needed: a plain assignment would share its pixels with the slot, and a write
    // straight into that memory would change both and go unnoticed.
    const QImage before = slot.image.copy();
    // One slot fills all four places and is scaled from 16x16 to 20x20. The second call must not
    // be affected by anything the first one left behind.
    const QImage first = TextureProcessor::buildPackedTexture(slot, slot, slot, slot, QSize(20, 20), true);
    const QImage second = TextureProcessor::buildPackedTexture(slot, slot, slot, slot, QSize(20, 20), true);
    QVERIFY(sameBytes(first, second));
    QVERIFY(sameBytes(slot.image, before));
    QCOMPARE(slot.image.format(), QImage::Format_ARGB32_Premultiplied);
}

// One pixel is already enough for a valid source, while a null image is not. 512x256 shows that
// two power-of-two sides do not make a texture square.
void TextureProcessorTest::sourceChecks()
{
    QVERIFY(!TextureProcessor::isValidSourceImage(QImage()));
    QVERIFY(TextureProcessor::isValidSourceImage(QImage(1, 1, QImage::Format_RGB32)));
    QVERIFY(TextureProcessor::isSquareTexture(QImage(4, 4, QImage::Format_RGB32)));
    QVERIFY(!TextureProcessor::isSquareTexture(QImage(512, 256, QImage::Format_RGB32)));
}

// QImage works without a GUI application, so the tests run on QCoreApplication and need no
// display.
QTEST_GUILESS_MAIN(TextureProcessorTest)
#include "tst_textureprocessor.moc"
