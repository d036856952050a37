/*
 * Makes repeatable test input and records what a folder holds. pngClaiming() builds on pngChunk()
 * to get a header whose checksum fits its altered size, and snapshot() uses readFile() for the
 * contents of regular files.
 */
#include "TestData.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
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
            // A linear congruential step that wraps at 32 bits; the whole state becomes one ARGB
            // pixel, so the same seed and size give the same image.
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
    // The chunk type takes bytes 12 to 15, so the width goes to byte 16 and the height to byte 20,
    // both big-endian.
    qToBigEndian(quint32(size.width()), bytes.data() + kHeaderAt + 4);
    qToBigEndian(quint32(size.height()), bytes.data() + kHeaderAt + 8);
    // The checksum covers the size just changed, so the chunk is built anew from its 13-byte body.
    // It replaces 25 bytes from byte 8: length, type, body and checksum.
    const QByteArray header = pngChunk("IHDR", bytes.mid(kHeaderAt + 4, 13));
    return bytes.replace(kHeaderAt - 4, header.size(), header);
}

QByteArray TestData::pngChunk(const QByteArray &type, const QByteArray &body, bool rightChecksum)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(body.size()), chunk.data());
    chunk += type + body;
    QByteArray crc(4, '\0');
    // A PNG checksum covers the type and body but not the length, hence the 4 bytes skipped.
    // Inverting it below gives a value that cannot match.
    const uLong sum = crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(chunk.size() - 4));
    qToBigEndian(quint32(rightChecksum ? sum : ~sum), crc.data());
    return chunk + crc;
}

QMap<QString, QByteArray> TestData::snapshot(const QString &folder, QDir::Filters kinds)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, kinds | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = base.relativeFilePath(info.filePath());
        // Links are tested first because isDir() and isFile() answer for the link's target.
        if (info.isSymLink())
            files.insert(name, "link to " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            files.insert(name, "folder");
        else if (info.isFile())
            files.insert(name, readFile(info.filePath()));
        else
            files.insert(name, "special");
    }
    return files;
}
