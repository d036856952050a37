#include "base/RegularFile.h"

#include "base/Platform.h"

#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

Result notRegular(const QString &path)
{
    return Result::failure(QStringLiteral("'%1' is not a regular file").arg(path));
}

} // namespace

Result RegularFile::open(const QString &path, QFile *file)
{
    return Platform::openForReading(path, file, notRegular(path));
}

Result RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    QFile file;
    if (const Result opened = open(path, &file); !opened)
        return opened;
    if (file.size() > maxBytes)
        return Result::failure(QStringLiteral("%1 bytes, more than the %2 bytes such a file may have").arg(file.size()).arg(maxBytes));
    try {
        // One byte more than allowed tells a file that grew since it was measured.
        QByteArray read = file.read(maxBytes + 1);
        if (read.size() > maxBytes)
            return Result::failure(QStringLiteral("more than the %1 bytes such a file may have").arg(maxBytes));
        if (file.error() != QFileDevice::NoError)
            return Result::failure(file.errorString());
        *bytes = std::move(read);
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    }
    return Result();
}

QString RegularFile::identity(const QString &path)
{
    QFileInfo info(path);
    // A link to a file not made yet writes that file: follow it (as the system does, up to
    // its limit on links in a row).
    constexpr int kMaxLinks = 40;
    for (int hops = 0; hops < kMaxLinks && info.isSymLink() && !info.exists(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    if (info.exists())
        return Platform::comparedName(info.canonicalFilePath());
    const QString resolved = info.filePath();
    // The folder is the text before the last '/', so that a link followed by ".." is resolved
    // by the system, not cancelled out as text.
    const qsizetype slash = resolved.lastIndexOf(QLatin1Char('/'));
    const QString folderText = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : resolved.left(slash);
    const QString folder = QFileInfo(folderText).canonicalFilePath();
    const QString name = resolved.mid(slash + 1);
    return Platform::comparedName(folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + name);
}
