/*
 * Measures decoded images: compare finds the channels in which two differ, and describe reports
 * one image's layout and channel statistics as text or JSON. Both go through forEachStrip, which
 * converts a few rows at a time to four interleaved samples a pixel, so one loop over samples
 * serves every source format at either depth. bitsOf picks the depth for describe, while compare
 * is told its own. storedLayout reads the file itself, and its answer is passed to describe to
 * tell gray from colour.
 */
#include "cli/ImageCheck.h"

#include "gputex/GpuTextureReader.h"
#include "pack/ChannelLetters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

// Bounds the extra memory: a strip 4096 pixels wide at 16 bits a channel takes 4096 x 64 x 8
// bytes, or 2 MiB.
constexpr int kStripRows = 64;

Result notEnoughMemory()
{
    return Result::failure(QStringLiteral("not enough memory"));
}

// Rows `top` on of `image`, at most a strip of them, converted to `format`; null when no
// memory is left for them.
QImage stripOf(const QImage &image, int top, QImage::Format format)
{
    // The last strip is cut to the rows left, 64, 64 and 22 for 150 rows, because QImage::copy
    // fills rows beyond the image with zeros, which would then count as pixels.
    return image.copy(0, top, image.width(), std::min(kStripRows, image.height() - top)).convertToFormat(format);
}

// Calls `each(strip, top)` with the image's rows, a strip at a time, converted to `format`.
template <typename Each>
Result forEachStrip(const QImage &image, QImage::Format format, Each each)
{
    // An image without rows makes no call and succeeds; a failure from each ends the walk and is
    // passed on.
    for (int top = 0; top < image.height(); top += kStripRows) {
        const QImage strip = stripOf(image, top, format);
        if (strip.isNull())
            return notEnoughMemory();
        if (const Result done = each(strip, top); !done)
            return done;
    }
    return Result();
}

// Both formats hold r, g, b, a in that order and not premultiplied, which addStats and
// addDifferences rely on. An 8-bit sample read at depth 16 is scaled by 257, so 200 becomes 51400.
QImage::Format formatOfDepth(int depth)
{
    return depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

struct ChannelStats {
    // The limits start reversed so that the first sample replaces both.
    int minimum = std::numeric_limits<int>::max();
    int maximum = std::numeric_limits<int>::min();
    double mean = 0;
};

// By the stored format, not by the pixels: a colour file whose channels happen to agree
// is still a colour file.
bool isGray(const QImage &image, ImageCheck::Stored stored)
{
    return stored == ImageCheck::Stored::GrayAndAlpha || image.format() == QImage::Format_Grayscale8
        || image.format() == QImage::Format_Grayscale16;
}

QString layoutName(const QImage &image, ImageCheck::Stored stored)
{
    if (isGray(image, stored))
        return image.hasAlphaChannel() ? QStringLiteral("gray and alpha") : QStringLiteral("gray");
    return image.hasAlphaChannel() ? QStringLiteral("RGBA") : QStringLiteral("RGB");
}

// The channels worth listing: gray once, colour as r, g, b, and alpha when there is one.
QList<int> listedChannels(const QImage &image, ImageCheck::Stored stored)
{
    // A gray image has equal r, g and b once converted, so channel 0 stands for all three; alpha
    // is at 3 in either case.
    QList<int> channels = isGray(image, stored) ? QList<int>{0} : QList<int>{0, 1, 2};
    if (image.hasAlphaChannel())
        channels.append(3);
    return channels;
}

QString channelName(const QImage &image, ImageCheck::Stored stored, int channel)
{
    return isGray(image, stored) && channel == 0 ? QStringLiteral("gray") : QString(ChannelLetters::of(channel));
}

template <typename Sample>
void addStats(const QImage &strip, std::array<ChannelStats, 4> *stats, std::array<double, 4> *sums)
{
    for (int y = 0; y < strip.height(); ++y) {
        const Sample *row = reinterpret_cast<const Sample *>(strip.constScanLine(y));
        // x counts samples, not pixels: x = 6 is pixel 1, channel 6 % 4 = 2, which is blue. Sample
        // must match the strip's format, or the row would be cut up wrongly.
        for (int x = 0; x < 4 * strip.width(); ++x) {
            ChannelStats &channel = (*stats)[size_t(x % 4)];
            const int value = row[x];
            channel.minimum = std::min(channel.minimum, value);
            channel.maximum = std::max(channel.maximum, value);
            (*sums)[size_t(x % 4)] += value;
        }
    }
}

Result statsOf(const QImage &image, int bits, std::array<ChannelStats, 4> *stats)
{
    // Totals run across all strips, so the mean is taken only after the last. A double holds whole
    // numbers exactly up to 2^53, far beyond what an int could sum.
    std::array<double, 4> sums = {};
    const Result read = forEachStrip(image, formatOfDepth(bits), [&](const QImage &strip, int) {
        if (bits == 16)
            addStats<quint16>(strip, stats, &sums);
        else
            addStats<quint8>(strip, stats, &sums);
        return Result();
    });
    // Widened before multiplying, so that a large image does not overflow int.
    const double pixels = double(image.width()) * image.height();
    for (int channel = 0; channel < 4; ++channel)
        (*stats)[size_t(channel)].mean = sums[size_t(channel)] / pixels;
    return read;
}

template <typename Sample>
void addDifferences(const QImage &want, const QImage &have, int tolerance, std::array<ImageCheck::Difference, 4> *channels)
{
    for (int y = 0; y < want.height(); ++y) {
        const Sample *wanted = reinterpret_cast<const Sample *>(want.constScanLine(y));
        const Sample *held = reinterpret_cast<const Sample *>(have.constScanLine(y));
        for (int x = 0; x < 4 * want.width(); ++x) {
            // With a tolerance of 2, samples 250 and 253 differ by 3 and the pixel counts; with 3
            // it does not. largest also takes differences within the tolerance, but compare lists
            // only channels with a counted pixel, so a listed largest is always beyond it.
            const int difference = std::abs(int(wanted[x]) - int(held[x]));
            ImageCheck::Difference &channel = (*channels)[size_t(x % 4)];
            channel.largest = std::max(channel.largest, difference);
            channel.pixels += difference > tolerance ? 1 : 0;
        }
    }
}

} // namespace

int ImageCheck::bitsOf(const QImage &image)
{
    // Any format not named counts as 8 bits, and describe then reads it through an 8-bit
    // conversion.
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX64:
        return 16;
    default:
        return 8;
    }
}

Result ImageCheck::compare(const QImage &expected, const QImage &actual, int depth, int tolerance,
                           QList<Difference> *differing)
{
    std::array<Difference, 4> channels;
    const QImage::Format format = formatOfDepth(depth);
    // The rows and width of expected drive the reading of both images, which is why they must be
    // of one size. Each strip of actual is taken at the same top.
    const Result compared = forEachStrip(expected, format, [&](const QImage &want, int top) {
        const QImage have = stripOf(actual, top, format);
        if (have.isNull())
            return notEnoughMemory();
        if (depth == 16)
            addDifferences<quint16>(want, have, tolerance, &channels);
        else
            addDifferences<quint8>(want, have, tolerance, &channels);
        return Result();
    });
    if (!compared)
        return compared;
    // Reached only when every strip was compared: on failure the caller's list stays as it was.
    // Channels are added in the order r, g, b, a, and an empty list means a match within the
    // tolerance.
    differing->clear();
    for (int channel = 0; channel < 4; ++channel) {
        channels[size_t(channel)].channel = channel;
        if (channels[size_t(channel)].pixels > 0)
            differing->append(channels[size_t(channel)]);
    }
    return Result();
}

ImageCheck::Stored ImageCheck::storedLayout(const QString &file)
{
    // A PNG's colour type is the 26th byte, in the header that must come first.
    constexpr int kColourTypeAt = 25;
    constexpr char kGrayAndAlpha = 4;
    QFile png(file);
    // A file that cannot be opened is no error here; the decoded image's own format then decides.
    if (!png.open(QIODevice::ReadOnly))
        return Stored::AsDecoded;
    const QByteArray header = png.read(kColourTypeAt + 1);
    // The size is tested first because at() needs the byte to be there. A PNG opens with 8
    // signature bytes and a 4-byte length, so the chunk name is at 12; width, height and bit depth
    // fill 16 to 24, and the colour type follows at 25.
    const bool grayAndAlpha = header.size() == kColourTypeAt + 1 && header.startsWith("\x89PNG\r\n\x1a\n")
        && header.mid(12, 4) == "IHDR" && header.at(kColourTypeAt) == kGrayAndAlpha;
    return grayAndAlpha ? Stored::GrayAndAlpha : Stored::AsDecoded;
}

Result ImageCheck::describe(const QImage &image, Stored stored, const QString &file, bool json, QString *text)
{
    const int bits = bitsOf(image);
    std::array<ChannelStats, 4> stats;
    if (const Result read = statsOf(image, bits, &stats); !read)
        return read;
    QJsonArray channels;
    QStringList lines{QStringLiteral("%1: %2 x %3, %4, %5 bits a channel")
                          .arg(file)
                          .arg(image.width())
                          .arg(image.height())
                          .arg(layoutName(image, stored))
                          .arg(bits)};
    const QString texture = image.text(QString::fromLatin1(GpuTextureReader::kContainerKey));
    if (!texture.isEmpty())
        lines.append(QStringLiteral("  texture: %1; its top level is described").arg(texture));
    // One pass builds both forms, and the json flag picks one afterwards.
    for (int channel : listedChannels(image, stored)) {
        const ChannelStats &each = stats[size_t(channel)];
        const bool constant = each.minimum == each.maximum;
        const QString name = channelName(image, stored, channel);
        channels.append(QJsonObject{{QStringLiteral("channel"), name},
                                    {QStringLiteral("min"), each.minimum},
                                    {QStringLiteral("max"), each.maximum},
                                    {QStringLiteral("mean"), each.mean},
                                    {QStringLiteral("constant"), constant}});
        // The name is padded to four characters, the length of "gray", so the columns line up. The
        // text rounds the mean to two decimals, while the JSON keeps it in full.
        lines.append(constant ? QStringLiteral("  %1  constant %2").arg(name, -4).arg(each.minimum)
                              : QStringLiteral("  %1  min %2  max %3  mean %4")
                                    .arg(name, -4)
                                    .arg(each.minimum)
                                    .arg(each.maximum)
                                    .arg(each.mean, 0, 'f', 2));
    }
    if (!json) {
        *text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        return Result();
    }
    QJsonObject root{{QStringLiteral("file"), file},
                     {QStringLiteral("width"), image.width()},
                     {QStringLiteral("height"), image.height()},
                     {QStringLiteral("layout"), layoutName(image, stored)},
                     {QStringLiteral("bits"), bits},
                     {QStringLiteral("channels"), channels}};
    // The member is there only for images that carry the texture text, so a reader of the JSON
    // must allow for its absence.
    if (!texture.isEmpty())
        root.insert(QStringLiteral("texture"), texture);
    *text = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return Result();
}
