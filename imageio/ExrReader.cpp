#include "imageio/ExrReader.h"

#include "base/MemoryBudget.h"

#include <QFileInfo>
#include <QIODevice>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// OpenEXR reads through a stream it can seek: the device, read where it stands.
class DeviceStream : public Imf::IStream
{
public:
    explicit DeviceStream(QIODevice *device) : Imf::IStream("source"), m_device(device), m_start(device->pos()) {}

    bool read(char c[], int n) override
    {
        if (n < 0 || m_device->read(c, n) != n)
            throw std::runtime_error("Truncated OpenEXR file");
        return !m_device->atEnd();
    }
    uint64_t tellg() override { return uint64_t(m_device->pos() - m_start); }
    void seekg(uint64_t position) override
    {
        if (!m_device->seek(m_start + qint64(position)))
            throw std::runtime_error("Truncated OpenEXR file");
    }

private:
    QIODevice *m_device;
    qint64 m_start;
};

// The channels read: colour first (one, or three), then alpha if there is one.
struct ChannelNames {
    std::vector<std::string> colour;
    std::string alpha;
};

bool findChannels(const Imf::ChannelList &channels, ChannelNames *names, QString *reason)
{
    const auto has = [&channels](const char *name) { return channels.findChannel(name) != nullptr; };
    if (has("R") || has("G") || has("B")) {
        if (!has("R") || !has("G") || !has("B")) {
            *reason = QStringLiteral("an OpenEXR colour image needs all of R, G and B");
            return false;
        }
        names->colour = {"R", "G", "B"};
    } else if (has("Y")) {
        names->colour = {"Y"};
    } else {
        int count = 0;
        for (auto channel = channels.begin(); channel != channels.end(); ++channel, ++count)
            names->colour = {channel.name()};
        if (count != 1) {
            *reason = QStringLiteral("an OpenEXR image needs R, G and B, Y or a single channel; it has %1").arg(count);
            return false;
        }
    }
    if (has("A") && names->colour.size() > 0 && names->colour.front() != "A")
        names->alpha = "A";
    return true;
}

struct Planes {
    QSize size;
    std::vector<std::vector<float>> colour;
    std::vector<float> alpha;
};

void readPlanes(Imf::InputFile &file, const ChannelNames &names, Planes *planes)
{
    const Imath::Box2i window = file.header().dataWindow();
    const size_t count = size_t(planes->size.width()) * size_t(planes->size.height());
    Imf::FrameBuffer frame;
    const auto insert = [&](const std::string &name, std::vector<float> &plane) {
        plane.assign(count, 0.0f);
        frame.insert(name, Imf::Slice::Make(Imf::FLOAT, plane.data(), window));
    };
    planes->colour.resize(names.colour.size());
    for (size_t i = 0; i < names.colour.size(); ++i)
        insert(names.colour[i], planes->colour[i]);
    if (!names.alpha.empty())
        insert(names.alpha, planes->alpha);
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
}

// The first sample that is not a finite number, as "x, y"; empty if there is none.
QString firstNonFinite(const Planes &planes)
{
    const auto check = [&planes](const std::vector<float> &plane) -> QString {
        const auto found = std::find_if(plane.begin(), plane.end(), [](float v) { return !std::isfinite(v); });
        if (found == plane.end())
            return QString();
        const qsizetype index = found - plane.begin();
        return QStringLiteral("%1 at %2, %3")
            .arg(std::isnan(*found) ? QStringLiteral("NaN") : QStringLiteral("an infinity"))
            .arg(index % planes.size.width())
            .arg(index / planes.size.width());
    };
    for (const std::vector<float> &plane : planes.colour) {
        if (const QString found = check(plane); !found.isEmpty())
            return found;
    }
    return check(planes.alpha);
}

FloatRange ownRange(const Planes &planes)
{
    FloatRange range{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (const std::vector<float> &plane : planes.colour) {
        const auto [low, high] = std::minmax_element(plane.begin(), plane.end());
        range.low = std::min(range.low, double(*low));
        range.high = std::max(range.high, double(*high));
    }
    return range;
}

// Maps `plane` onto 16 bits, into component `component` of every pixel of `image`;
// returns how many values fell outside the range. A flat range (low == high) maps
// everything to 0.
qint64 mapPlane(const std::vector<float> &plane, const FloatRange &range, QImage &image, int component)
{
    const double span = range.high - range.low;
    const int stride = image.format() == QImage::Format_Grayscale16 ? 1 : 4;
    const int width = image.width();
    qint64 clamped = 0;
    for (int y = 0; y < image.height(); ++y) {
        const float *in = plane.data() + size_t(y) * size_t(width);
        quint16 *out = reinterpret_cast<quint16 *>(image.scanLine(y)) + component;
        for (int x = 0; x < width; ++x) {
            const double v = in[x];
            if (v < range.low || v > range.high)
                ++clamped;
            const double unit = span > 0 ? std::clamp((v - range.low) / span, 0.0, 1.0) : 0.0;
            out[x * stride] = quint16(std::lround(unit * 65535.0));
        }
    }
    return clamped;
}

QString number(double value)
{
    return QString::number(value, 'g', 7);
}

QImage mapToSixteenBits(const Planes &planes, const FloatRange &given, QString *reason)
{
    const bool colour = planes.colour.size() == 3;
    const bool alpha = !planes.alpha.empty();
    const QImage::Format format = colour || alpha ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                                  : QImage::Format_Grayscale16;
    QImage image(planes.size, format);
    if (image.isNull()) {
        *reason = QStringLiteral("not enough memory for a %1 x %2 image").arg(planes.size.width()).arg(planes.size.height());
        return image;
    }
    image.fill(Qt::white); // RGBX64's unused component, and alpha where the file has none
    const FloatRange range = given.isSet() ? given : ownRange(planes);
    qint64 clamped = 0;
    for (int c = 0; c < (format == QImage::Format_Grayscale16 ? 1 : 3); ++c)
        clamped += mapPlane(planes.colour[colour ? size_t(c) : 0], range, image, c);
    if (alpha)
        clamped += mapPlane(planes.alpha, FloatRange{0.0, 1.0}, image, 3);
    image.setText(QString::fromLatin1(ExrReader::kMappingKey),
                  QStringLiteral("%1 to %2 mapped onto 0 to 65535 (%3)%4")
                      .arg(number(range.low), number(range.high),
                           given.isSet() ? QStringLiteral("the range given") : QStringLiteral("its own range"),
                           clamped == 0   ? QString()
                           : clamped == 1 ? QStringLiteral("; 1 value outside clamped")
                                          : QStringLiteral("; %1 values outside clamped").arg(clamped)));
    return image;
}

// The data window's size; invalid when it is empty or too large to address.
QSize windowSize(const Imath::Box2i &window)
{
    constexpr qint64 kLargestSide = 1 << 20;
    const qint64 width = qint64(window.max.x) - window.min.x + 1;
    const qint64 height = qint64(window.max.y) - window.min.y + 1;
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        return QSize();
    return QSize(int(width), int(height));
}

QImage decode(QIODevice *device, const FloatRange &range, QString *reason)
{
    DeviceStream stream(device);
    Imf::InputFile file(stream);
    Planes planes;
    planes.size = windowSize(file.header().dataWindow());
    if (!planes.size.isValid()) {
        *reason = QStringLiteral("an OpenEXR data window that is empty or too large");
        return QImage();
    }
    ChannelNames names;
    if (!findChannels(file.header().channels(), &names, reason))
        return QImage();
    // Floats for every channel read, then the 16-bit image.
    const int channels = int(names.colour.size()) + (names.alpha.empty() ? 0 : 1);
    const qint64 needed = MemoryBudget::imageBytes(planes.size, channels * 4 + 8);
    if (needed > MemoryBudget::bytes()) {
        *reason = QStringLiteral("a %1 x %2 image needs %3, more than the memory budget of %4")
                      .arg(planes.size.width())
                      .arg(planes.size.height())
                      .arg(MemoryBudget::megabytes(needed), MemoryBudget::megabytes(MemoryBudget::bytes()));
        return QImage();
    }
    readPlanes(file, names, &planes);
    if (const QString found = firstNonFinite(planes); !found.isEmpty()) {
        *reason = QStringLiteral("holds %1; only finite values can be mapped to 16 bits").arg(found);
        return QImage();
    }
    return mapToSixteenBits(planes, range, reason);
}

} // namespace

bool ExrReader::isExr(const QString &name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("exr"), Qt::CaseInsensitive) == 0;
}

QSize ExrReader::size(QIODevice *device)
{
    try {
        DeviceStream stream(device);
        Imf::InputFile file(stream);
        return windowSize(file.header().dataWindow());
    } catch (const std::exception &) {
        return QSize();
    }
}

Result ExrReader::read(QIODevice *device, const FloatRange &range, QImage *image)
{
    QString reason;
    try {
        const QImage decoded = decode(device, range, &reason);
        if (decoded.isNull())
            return Result::failure(reason);
        *image = decoded;
        return Result();
    } catch (const std::exception &error) {
        return Result::failure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return Result::failure(QStringLiteral("not a readable OpenEXR image"));
    }
}
