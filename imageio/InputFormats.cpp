/*
 * Builds the list of readable suffixes once, from the format table and Qt's image readers, and
 * derives the suffix check and the dialog filters from that one list, so the two agree.
 */
#include "imageio/InputFormats.h"

#include "imageio/ImageFormatPlugins.h"
#include "imageio/ImageFormats.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

QString patterns(const QStringList &suffixes)
{
    QStringList each;
    for (const QString &suffix : suffixes)
        each.append(QStringLiteral("*.") + suffix);
    return each.join(QLatin1Char(' '));
}

} // namespace

const QStringList &InputFormats::suffixes()
{
    static const QStringList all = [] {
        // Has to come before Qt is asked for its formats: the list is kept for the whole run, and
        // a plug-in registered later would be missing from it.
        ImageFormatPlugins::ensureRegistered();
        QStringList found;
        for (const ImageFormat *format : ImageFormats::all()) {
            // A format without a read function counts only if Qt names it below.
            if (format->read)
                found.append(format->suffixes);
        }
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            found.append(QString::fromLatin1(format).toLower());
        // Qt may name a suffix the table has already given, which would repeat its filter.
        found.removeDuplicates();
        found.sort();
        return found;
    }();
    return all;
}

bool InputFormats::isReadable(const QString &file)
{
    return suffixes().contains(QFileInfo(file).suffix().toLower());
}

QString InputFormats::dialogFilters()
{
    QStringList filters{QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tga)"),
                        QStringLiteral("Every format Vantrel reads (%1)").arg(patterns(suffixes()))};
    // For example, "png" becomes "PNG (*.png)".
    for (const QString &suffix : suffixes())
        filters.append(QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
    return filters.join(QStringLiteral(";;"));
}
