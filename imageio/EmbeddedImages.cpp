#include "imageio/EmbeddedImages.h"

#include "base/DeviceBytes.h"

#include <QHash>
#include <QIODevice>
#include <QtEndian>

#include <climits>

namespace {

const QByteArray kPngSignature = QByteArray::fromHex("89504e470d0a1a0a");

// The size in an embedded image's own header: a PNG's IHDR, or the BMP header an ICO entry
// holds without a file header (twice the height: the colours, then the transparency mask).
QSize embeddedSize(const QByteArray &head, bool bmpAllowed)
{
    if (head.startsWith(kPngSignature) && head.size() >= 24)
        return QSize(int(qMin<quint32>(qFromBigEndian<quint32>(head.constData() + 16), INT_MAX)),
                     int(qMin<quint32>(qFromBigEndian<quint32>(head.constData() + 20), INT_MAX)));
    if (bmpAllowed && head.size() >= 12 && DeviceBytes::littleEndianAt<quint32>(head, 0) >= 12) {
        const qint64 width = qAbs(qint64(DeviceBytes::littleEndianAt<qint32>(head, 4)));
        const qint64 height = qAbs(qint64(DeviceBytes::littleEndianAt<qint32>(head, 8))) / 2;
        return QSize(int(qMin<qint64>(width, INT_MAX)), int(qMin<qint64>(height, INT_MAX)));
    }
    return QSize();
}

QString imageName(const char *container, int index)
{
    return QStringLiteral("%1 image %2").arg(QLatin1String(container)).arg(index + 1);
}

Result overstated(const char *container, int index, const QSize &embedded, const QSize &claimed)
{
    return Result::failure(QStringLiteral("%1 holds a %2 x %3 picture where its directory claims %4 x %5")
        .arg(imageName(container, index))
        .arg(embedded.width())
        .arg(embedded.height())
        .arg(claimed.width())
        .arg(claimed.height()));
}

// One embedded image: `head` is its first bytes, `at` and `length` where it lies.
void take(EmbeddedImages::Survey *survey, const QByteArray &head, bool bmpAllowed, qint64 at, qint64 length,
          const QSize &claimed, const char *container, int index)
{
    const QSize embedded = embeddedSize(head, bmpAllowed);
    if (!embedded.isValid())
        return;
    if (head.startsWith(kPngSignature))
        survey->pngs.append({imageName(container, index), at, length});
    survey->largest = survey->largest.isValid() ? survey->largest.expandedTo(embedded) : embedded;
    if (survey->directory && (embedded.width() > claimed.width() || embedded.height() > claimed.height()))
        survey->directory = overstated(container, index, embedded, claimed);
}

// ICO and CUR: a six-byte header, then sixteen bytes an entry: width and height (0 is 256),
// and where the entry's image lies.
EmbeddedImages::Survey surveyIco(QIODevice *device, qint64 start)
{
    EmbeddedImages::Survey survey;
    const QByteArray header = DeviceBytes::at(device, start, 6);
    if (header.size() < 6)
        return survey;
    const int count = DeviceBytes::littleEndianAt<quint16>(header, 4);
    const QByteArray directory = DeviceBytes::at(device, start + 6, qint64(count) * 16);
    for (int index = 0; index < count && (index + 1) * 16 <= directory.size(); ++index) {
        const qint64 entry = qint64(index) * 16;
        const auto side = [](quint8 stored) { return stored ? int(stored) : 256; };
        const int width = side(DeviceBytes::littleEndianAt<quint8>(directory, entry));
        const int height = side(DeviceBytes::littleEndianAt<quint8>(directory, entry + 1));
        const quint32 length = DeviceBytes::littleEndianAt<quint32>(directory, entry + 8);
        const quint32 offset = DeviceBytes::littleEndianAt<quint32>(directory, entry + 12);
        take(&survey, DeviceBytes::at(device, start + offset, 24), true, start + offset, length, QSize(width, height),
             "ICO", index);
    }
    return survey;
}

// The side of the square icon each ICNS element type that may hold a PNG stands for.
int icnsSide(const QByteArray &type)
{
    static const QHash<QByteArray, int> sides = {
        {"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512},
        {"ic10", 1024}, {"ic11", 32}, {"ic12", 64}, {"ic13", 256}, {"ic14", 512}, {"ic04", 16},
        {"ic05", 32}, {"icsb", 18}, {"icsB", 36}, {"sb24", 24}, {"SB24", 48}};
    // Types not listed are bounded by the largest icon there is.
    return sides.value(type, 1024);
}

// ICNS: "icns" and the file's length, then elements, each a type, its length and its data.
EmbeddedImages::Survey surveyIcns(QIODevice *device, qint64 start)
{
    EmbeddedImages::Survey survey;
    const QByteArray header = DeviceBytes::at(device, start, 8);
    if (header.size() < 8)
        return survey;
    const qint64 end = qMin(start + qint64(qFromBigEndian<quint32>(header.constData() + 4)), device->size());
    DeviceBytes::Forward bytes(device);
    int index = 0;
    for (qint64 at = start + 8; at + 8 <= end; ++index) {
        const QByteArray element = bytes.at(at, 8 + 24);
        const qint64 length = element.size() >= 8 ? qint64(qFromBigEndian<quint32>(element.constData() + 4)) : 0;
        if (length < 8)
            break;
        const int side = icnsSide(element.left(4));
        take(&survey, element.mid(8), false, at + 8, length - 8, QSize(side, side), "ICNS", index);
        at += length;
    }
    return survey;
}

} // namespace

EmbeddedImages::Survey EmbeddedImages::survey(QIODevice *device, qint64 start)
{
    if (device->isSequential())
        return {};
    // Known by content: the toolkit's reader names no format for an ICO it reads.
    const QByteArray magic = DeviceBytes::at(device, start, 4);
    if (magic == QByteArray::fromHex("00000100") || magic == QByteArray::fromHex("00000200"))
        return surveyIco(device, start);
    if (magic == "icns")
        return surveyIcns(device, start);
    return {};
}
