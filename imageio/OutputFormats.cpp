#include "imageio/OutputFormats.h"

#include "gputex/GpuTextureOptions.h"
#include "imageio/ImageFileWriter.h"

#include <QFileInfo>

const QStringList &OutputFormats::suffixes()
{
    static const QStringList kSuffixes = {QStringLiteral("png"), QStringLiteral("tga"), QStringLiteral("bmp")};
    return kSuffixes;
}

const QStringList &OutputFormats::allSuffixes()
{
    static const QStringList kSuffixes =
        suffixes() + QStringList{QStringLiteral("tif"), QStringLiteral("tiff")} + GpuTextureOptions::suffixes();
    return kSuffixes;
}

bool OutputFormats::isOutputPath(const QString &path)
{
    if (GpuTextureOptions::isGpuPath(path))
        return true;
    return allSuffixes().contains(QFileInfo(path).suffix().toLower()) && ImageFileWriter::hasWriterFor(path);
}

QString OutputFormats::dialogFilters()
{
    QStringList filters;
    for (const QString &suffix : suffixes())
        filters.append(QStringLiteral("%1 Image (*.%2)").arg(suffix.toUpper(), suffix));
    return filters.join(QStringLiteral(";;"));
}

QString OutputFormats::listed()
{
    QStringList named;
    for (const QString &suffix : allSuffixes())
        named.append(QLatin1Char('.') + suffix);
    const QString last = named.takeLast();
    return named.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}
