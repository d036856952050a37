/*
 * Collects the formats' definitions into one table and answers lookups by suffix, path or file
 * content. Suffix and path lookups walk the table as listed; identify() walks a second list,
 * holding the formats that have an identifies function, sorted by precedence. Both lists keep the
 * addresses of what the format functions return, so each function must return an object that
 * outlives them.
 */
#include "imageio/ImageFormats.h"

#include <QFileInfo>

#include <algorithm>

// The rows, each defined in the format's own file.
const ImageFormat &pngFormat();
const ImageFormat &tgaFormat();
const ImageFormat &bmpFormat();
const ImageFormat &tiffFormat();
const ImageFormat &ddsFormat();
const ImageFormat &ktx2Format();
const ImageFormat &exrFormat();
const ImageFormat &jpegFormat();
const ImageFormat &gifFormat();
const ImageFormat &xbmFormat();

const QList<const ImageFormat *> &ImageFormats::all()
{
    // The order matters twice: ofSuffix() takes the first match, and identify() falls back on it
    // between equal precedences.
    static const QList<const ImageFormat *> kTable = {
        &pngFormat(),
        &tgaFormat(),
        &bmpFormat(),
        &tiffFormat(),
        &ddsFormat(),
        &ktx2Format(),
        &exrFormat(),
        &jpegFormat(),
        &gifFormat(),
        &xbmFormat(),
    };
    return kTable;
}

const ImageFormat *ImageFormats::ofSuffix(const QString &suffix)
{
    // The table's suffixes are lower case, so "TIF" has to become "tif" to match.
    const QString lower = suffix.toLower();
    for (const ImageFormat *format : all()) {
        if (format->suffixes.contains(lower))
            return format;
    }
    return nullptr;
}

const ImageFormat *ImageFormats::ofPath(const QString &path)
{
    return ofSuffix(QFileInfo(path).suffix());
}

const ImageFormat *ImageFormats::identify(QIODevice *device, const QString &name)
{
    static const QList<const ImageFormat *> kByPrecedence = [] {
        QList<const ImageFormat *> readers;
        for (const ImageFormat *format : all()) {
            if (format->identifies)
                readers.append(format);
        }
        // A stable sort, so that formats of equal precedence are tried in table order.
        std::stable_sort(readers.begin(), readers.end(), [](const ImageFormat *a, const ImageFormat *b) {
            return a->precedence < b->precedence;
        });
        return readers;
    }();
    for (const ImageFormat *format : kByPrecedence) {
        if (format->identifies(device, name))
            return format;
    }
    return nullptr;
}

bool ImageFormats::isGpuTexture(const QString &path)
{
    const ImageFormat *format = ofPath(path);
    // An unknown suffix gives null, which counts as no GPU texture.
    return format && format->gpuContainer.has_value();
}
