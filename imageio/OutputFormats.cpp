/*
 * Turns the table of image formats into the lists, phrases and checks that say where a packed
 * texture can be saved. The list functions filter the table through one helper that keeps its
 * order, and the name and suffix lists are built once and then shared by reference. The checks
 * look a format up by its path and word their failures from the same table, so messages follow the
 * table when it changes.
 */
#include "imageio/OutputFormats.h"

#include "imageio/ImageFormats.h"

namespace {

// Formats without a writer are left out whatever `wanted` says, and the rest keep the table's
// order. A plain function pointer is enough only while the callers' lambdas capture nothing.
QList<const ImageFormat *> written(bool (*wanted)(const ImageFormat &))
{
    QList<const ImageFormat *> formats;
    for (const ImageFormat *format : ImageFormats::all()) {
        if (format->isWritten() && wanted(*format))
            formats.append(format);
    }
    return formats;
}

// `named` must hold at least one entry, as takeLast() needs one. It is taken by value because that
// call shortens it: {a, b, c} leaves {a, b} and gives "a, b or c", while {a} leaves nothing and
// gives "a".
QString listedWithOr(QStringList named)
{
    const QString last = named.takeLast();
    return named.isEmpty() ? last : named.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// "PNG, TIFF, DDS or KTX2 (.png, .tif, .tiff, .dds, .ktx2)": the formats holding `depth`.
QString holding(int depth)
{
    QStringList names;
    QStringList suffixes;
    for (const ImageFormat *format : ImageFormats::all()) {
        if (!format->holds(depth))
            continue;
        names.append(format->name);
        for (const QString &suffix : format->suffixes)
            suffixes.append(QLatin1Char('.') + suffix);
    }
    return QStringLiteral("%1 (%2)").arg(listedWithOr(names), suffixes.join(QStringLiteral(", ")));
}

QString gpuTextureSuffixes()
{
    QStringList suffixes;
    for (const ImageFormat *format : written([](const ImageFormat &format) { return format.gpuContainer.has_value(); }))
        suffixes.append(QLatin1Char('.') + format->suffixes.constFirst());
    return suffixes.join(QStringLiteral(" and "));
}

} // namespace

const QStringList &OutputFormats::names()
{
    // The lambda runs on the first call only; later calls return the same list, so the reference
    // stays valid.
    static const QStringList kNames = [] {
        QStringList names;
        for (const ImageFormat *format : written([](const ImageFormat &) { return true; }))
            names.append(format->suffixes.constFirst());
        return names;
    }();
    return kNames;
}

const QStringList &OutputFormats::suffixes()
{
    static const QStringList kSuffixes = [] {
        QStringList suffixes;
        for (const ImageFormat *format : written([](const ImageFormat &format) { return format.savedFromWindow; }))
            suffixes.append(format->suffixes.constFirst());
        return suffixes;
    }();
    return kSuffixes;
}

const QStringList &OutputFormats::allSuffixes()
{
    static const QStringList kSuffixes = [] {
        QStringList suffixes;
        for (const ImageFormat *format : written([](const ImageFormat &) { return true; }))
            suffixes.append(format->suffixes);
        return suffixes;
    }();
    return kSuffixes;
}

bool OutputFormats::isOutputPath(const QString &path)
{
    const ImageFormat *format = ImageFormats::ofPath(path);
    return format && format->isWritten();
}

QString OutputFormats::dialogFilters()
{
    QStringList filters;
    for (const ImageFormat *format : written([](const ImageFormat &format) { return format.savedFromWindow; }))
        filters.append(QStringLiteral("%1 Image (*.%2)").arg(format->name, format->suffixes.constFirst()));
    // Qt's file dialogs split a filter string at the double semicolons.
    return filters.join(QStringLiteral(";;"));
}

QString OutputFormats::listed()
{
    QStringList named;
    for (const QString &suffix : allSuffixes())
        named.append(QLatin1Char('.') + suffix);
    return listedWithOr(named);
}

Result OutputFormats::check(const QString &path, int depth)
{
    const ImageFormat *format = ImageFormats::ofPath(path);
    if (!format || !format->isWritten())
        return Result::failure(QStringLiteral("'%1': no writer for this file type (use %2)").arg(path, listed()));
    if (!format->holds(depth))
        return Result::failure(QStringLiteral("'%1': %2 holds %3 bits per channel; %4 bits need %5")
                                   .arg(path, format->name)
                                   .arg(format->depths.constFirst())
                                   .arg(depth)
                                   .arg(holding(depth)));
    return Result();
}

// With GPU options at their defaults, a path of no known format passes here; check() is what
// refuses it. A format that has no check of its own accepts the remaining options as they are.
Result OutputFormats::checkOptions(const QString &path, int depth, const WriteOptions &options)
{
    const ImageFormat *format = ImageFormats::ofPath(path);
    if ((!format || !format->gpuContainer) && !options.gpu.isDefault())
        return Result::failure(QStringLiteral("'%1': GPU texture options (--encoding, --mips and the like) apply to "
                                              "%2 outputs only").arg(path, gpuTextureSuffixes()));
    return format && format->checkOptions ? format->checkOptions(path, options, depth) : Result();
}
