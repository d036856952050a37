#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// The tests' own reader of .dds and .ktx2 files and decoder of their blocks, written apart
// from the program's writers so that a fault in those is not mirrored here.
struct ParsedTexture
{
    QString error; // empty: parsed
    QString container; // "dds" or "ktx2"
    QString encoding; // "bc1", "bc3", "bc4", "bc5", "bc7", "rgba8" or "rgba16"
    bool dx10 = false; // a .dds with the DX10 header
    int width = 0;
    int height = 0;
    quint32 mipCountField = 0; // as the header gives it
    quint32 supercompression = 0; // a .ktx2's scheme
    QList<QByteArray> levels; // level 0 first, inflated where supercompressed
    QList<QByteArray> stored; // as the file holds them
    QList<qint64> offsets; // where each level starts in the file
    QByteArray dfd; // a .ktx2's data format descriptor

    bool ok() const { return error.isEmpty(); }
    int levelWidth(int level) const { return qMax(1, width >> level); }
    int levelHeight(int level) const { return qMax(1, height >> level); }
};

namespace GpuTextureParser {

ParsedTexture parseDds(const QByteArray &file);
ParsedTexture parseKtx2(const QByteArray &file);
// By the file's first bytes.
ParsedTexture parse(const QByteArray &file);
// A level as Format_RGBA8888 (Format_RGBA64 for rgba16); null if it cannot be decoded.
QImage decode(const ParsedTexture &texture, int level);

} // namespace GpuTextureParser
