#pragma once

#include <QImage>
#include <QString>

// Decodes a source texture with format detection. Large textures (up to
// 16384 x 16384 RGBA) are allowed; headers claiming more are refused.
class SourceImageReader
{
public:
    SourceImageReader() = delete;

    static constexpr int kAllocationLimitMB = 2048;

    // A null image when the file cannot be decoded; then `reason` (if given) says why, in
    // the reader's own words.
    static QImage read(const QString &path, QString *reason = nullptr);
};
