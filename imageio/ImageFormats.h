#pragma once

#include "imageio/ImageFormat.h"

#include <QList>
#include <QString>

class QIODevice;

// The table of formats: one row a format, each declared in its own file. Everything that
// depends on a file's format asks here rather than naming a suffix.
namespace ImageFormats {

// Every row, in the order lists name them (the formats written first, PNG the default).
const QList<const ImageFormat *> &all();
// The format `path`'s suffix names, or null.
const ImageFormat *ofPath(const QString &path);
// The format a suffix ("png", "TIF") names, or null.
const ImageFormat *ofSuffix(const QString &suffix);
// The format whose reader takes the file (the device at its start, `name` its file name), or
// null for one the toolkit reads; rows are tried by their precedence.
const ImageFormat *identify(QIODevice *device, const QString &name);
// Whether `path` is a GPU texture container (.dds, .ktx2).
bool isGpuTexture(const QString &path);

} // namespace ImageFormats
