#include "TestData.h"

#include <QBuffer>
#include <QtEndian>

#include <zlib.h>

#include <QFile>

QByteArray TestData::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestData::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage TestData::noise(const QSize &size, QImage::Format format, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = seed;
        }
    }
    return image.convertToFormat(format);
}

QByteArray TestData::pngClaiming(const QSize &size)
{
    constexpr int kHeaderAt = 12; // the IHDR chunk's type, after the signature and its length
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage tiny(1, 1, QImage::Format_Grayscale8);
    tiny.fill(0);
    tiny.save(&buffer, "PNG");
    qToBigEndian(quint32(size.width()), bytes.data() + kHeaderAt + 4);
    qToBigEndian(quint32(size.height()), bytes.data() + kHeaderAt + 8);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + kHeaderAt), 4 + 13);
    qToBigEndian(quint32(crc), bytes.data() + kHeaderAt + 4 + 13);
    return bytes;
}
