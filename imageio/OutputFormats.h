#pragma once

#include <QString>
#include <QStringList>

// The formats a packed texture is written in: lossless, so packed bytes stay exact. The
// export dialog, the command line's checks and its help all name them from here.
namespace OutputFormats {

// "png", "tga", "bmp", in the order the export dialog offers them.
const QStringList &suffixes();
// Those and "tif", "tiff", "dds", "ktx2", the formats the command line writes.
const QStringList &allSuffixes();
// Whether `path`'s suffix is one of allSuffixes() and a writer for it is present (ours, for
// the GPU textures).
bool isOutputPath(const QString &path);
// "PNG Image (*.png);;TGA Image (*.tga);;BMP Image (*.bmp)": the save dialog's filters.
QString dialogFilters();
// ".png, .tga, .bmp, .tif, .tiff, .dds or .ktx2", for messages and help.
QString listed();

} // namespace OutputFormats
