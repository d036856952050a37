#include "cli/ImageCheck.h"

#include "imageio/GpuTextureReader.h"
#include "pack/ChannelLetters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

struct ChannelStats {
    int minimum = 255;
    int maximum = 0;
    double mean = 0;
};

bool isSixteenBit(QImage::Format format)
{
    return format == QImage::Format_Grayscale16 || format == QImage::Format_RGBA64
        || format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_RGBX64;
}

// By the stored format, not by the pixels: a colour file whose channels happen to agree
// is still a colour file.
bool isGray(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
}

QString layoutName(const QImage &image)
{
    if (isGray(image))
        return image.hasAlphaChannel() ? QStringLiteral("gray and alpha") : QStringLiteral("gray");
    return image.hasAlphaChannel() ? QStringLiteral("RGBA") : QStringLiteral("RGB");
}

// The channels worth listing: gray once, colour as r, g, b, and alpha when there is one.
QList<int> listedChannels(const QImage &image)
{
    QList<int> channels = isGray(image) ? QList<int>{0} : QList<int>{0, 1, 2};
    if (image.hasAlphaChannel())
        channels.append(3);
    return channels;
}

QString channelName(const QImage &image, int channel)
{
    return isGray(image) && channel == 0 ? QStringLiteral("gray") : QString(ChannelLetters::of(channel));
}

std::array<ChannelStats, 4> statsOf(const QImage &rgba)
{
    std::array<ChannelStats, 4> stats;
    std::array<double, 4> sums = {};
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                const int value = row[4 * x + channel];
                stats[channel].minimum = std::min(stats[channel].minimum, value);
                stats[channel].maximum = std::max(stats[channel].maximum, value);
                sums[channel] += value;
            }
        }
    }
    const double pixels = double(rgba.width()) * rgba.height();
    for (int channel = 0; channel < 4; ++channel)
        stats[channel].mean = sums[channel] / pixels;
    return stats;
}

} // namespace

QList<ImageCheck::Difference> ImageCheck::compare(const QImage &expected, const QImage &actual, int tolerance)
{
    const QImage want = expected.convertToFormat(QImage::Format_RGBA8888);
    const QImage have = actual.convertToFormat(QImage::Format_RGBA8888);
    std::array<Difference, 4> channels;
    for (int y = 0; y < want.height(); ++y) {
        const uchar *wanted = want.constScanLine(y);
        const uchar *held = have.constScanLine(y);
        for (int x = 0; x < 4 * want.width(); ++x) {
            const int difference = std::abs(int(wanted[x]) - int(held[x]));
            Difference &channel = channels[size_t(x % 4)];
            channel.largest = std::max(channel.largest, difference);
            channel.pixels += difference > tolerance ? 1 : 0;
        }
    }
    QList<Difference> differing;
    for (int channel = 0; channel < 4; ++channel) {
        channels[size_t(channel)].channel = channel;
        if (channels[size_t(channel)].pixels > 0)
            differing.append(channels[size_t(channel)]);
    }
    return differing;
}

QString ImageCheck::describe(const QImage &image, const QString &file, bool json)
{
    const int bits = isSixteenBit(image.format()) ? 16 : 8;
    const std::array<ChannelStats, 4> stats = statsOf(image.convertToFormat(QImage::Format_RGBA8888));
    QJsonArray channels;
    QStringList lines{QStringLiteral("%1: %2 x %3, %4, %5 bits a channel")
                          .arg(file)
                          .arg(image.width())
                          .arg(image.height())
                          .arg(layoutName(image))
                          .arg(bits)};
    const QString texture = image.text(QString::fromLatin1(GpuTextureReader::kContainerKey));
    if (!texture.isEmpty())
        lines.append(QStringLiteral("  texture: %1; its top level is described").arg(texture));
    for (int channel : listedChannels(image)) {
        const ChannelStats &each = stats[size_t(channel)];
        const bool constant = each.minimum == each.maximum;
        const QString name = channelName(image, channel);
        channels.append(QJsonObject{{QStringLiteral("channel"), name},
                                    {QStringLiteral("min"), each.minimum},
                                    {QStringLiteral("max"), each.maximum},
                                    {QStringLiteral("mean"), each.mean},
                                    {QStringLiteral("constant"), constant}});
        lines.append(constant ? QStringLiteral("  %1  constant %2").arg(name, -4).arg(each.minimum)
                              : QStringLiteral("  %1  min %2  max %3  mean %4")
                                    .arg(name, -4)
                                    .arg(each.minimum)
                                    .arg(each.maximum)
                                    .arg(each.mean, 0, 'f', 2));
    }
    if (!json)
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QJsonObject root{{QStringLiteral("file"), file},
                     {QStringLiteral("width"), image.width()},
                     {QStringLiteral("height"), image.height()},
                     {QStringLiteral("layout"), layoutName(image)},
                     {QStringLiteral("bits"), bits},
                     {QStringLiteral("channels"), channels}};
    if (!texture.isEmpty())
        root.insert(QStringLiteral("texture"), texture);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}
