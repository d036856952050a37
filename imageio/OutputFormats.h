#pragma once

#include "base/Result.h"
#include "imageio/ImageFormat.h"

#include <QString>
#include <QStringList>

// The formats a packed texture is written in, as the table of formats lists them: lossless,
// so packed bytes stay exact. The export dialog, --format, a preset's "format", the command
// line's checks and its help all name them from here.
namespace OutputFormats {

// The first suffix of each format written, in the table's order, PNG (the default) first:
// what --format and a preset's "format" take.
const QStringList &names();
// The suffixes the window's save dialog offers, in its order.
const QStringList &suffixes();
// Every suffix written, the formats' other spellings ("tiff") among them.
const QStringList &allSuffixes();
// Whether `path`'s suffix names a format written.
bool isOutputPath(const QString &path);
// "PNG Image (*.png);;TGA Image (*.tga);;BMP Image (*.bmp)": the save dialog's filters.
QString dialogFilters();
// ".png, .tga, .bmp, .tif, .tiff, .dds or .ktx2", for messages and help.
QString listed();
// Whether `path` can take an image of `depth` bits: its format is written and holds that depth.
Result check(const QString &path, int depth);
// Whether `path` takes `options` at `depth`: GPU texture options go to GPU texture containers
// only, and each format checks its own.
Result checkOptions(const QString &path, int depth, const WriteOptions &options);

} // namespace OutputFormats
