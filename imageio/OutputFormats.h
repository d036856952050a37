#pragma once

#include <QString>
#include <QStringList>

// The formats a packed texture is written in: lossless, so packed bytes stay exact. The
// export dialog, the command line's checks and its help all name them from here.
namespace OutputFormats {

// "png", "tga", "bmp", in the order they are offered.
const QStringList &suffixes();
// Whether `path`'s suffix is one of them and a writer for it is present.
bool isOutputPath(const QString &path);
// "PNG Image (*.png);;TGA Image (*.tga);;BMP Image (*.bmp)": the save dialog's filters.
QString dialogFilters();
// ".png, .tga or .bmp", for messages and help.
QString listed();

} // namespace OutputFormats
