#pragma once

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QString>

// Files and images the tests and the benchmark make for themselves.
class TestData
{
public:
    TestData() = delete;

    // A file's whole contents; empty if it cannot be read.
    static QByteArray readFile(const QString &path);
    // Writes `bytes` as the whole file; false unless every byte was written.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // Repeatable pseudo-random pixels (all four components vary) in `format`.
    static QImage noise(const QSize &size, QImage::Format format, quint32 seed);
    // A valid PNG of one pixel whose header claims `size`.
    static QByteArray pngClaiming(const QSize &size);
    // A PNG chunk of `type` holding `body`, with its checksum right or deliberately wrong.
    static QByteArray pngChunk(const QByteArray &type, const QByteArray &body, bool rightChecksum = true);
    // Every entry of `kinds` under `folder`, links not followed: a regular file's bytes, a
    // link's target, "folder", or "special" for anything else; to show a run changed nothing.
    static QMap<QString, QByteArray> snapshot(const QString &folder, QDir::Filters kinds = QDir::AllEntries);
};
