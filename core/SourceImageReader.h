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

    static QImage read(const QString &path);
};
