#include "base/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <new>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

Result notRegular(const QString &path)
{
    return Result::failure(QStringLiteral("'%1' is not a regular file").arg(path));
}

} // namespace

Result RegularFile::open(const QString &path, QFile *file)
{
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. The
    // type is checked on what was opened, so nothing swapped in after a check gets through.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Result::failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->setFileName(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Result::failure(file->errorString());
    }
    return Result();
#else
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        return notRegular(path);
    }
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return Result::failure(file->errorString());
    }
    return Result();
#endif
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
        return info.canonicalFilePath();
    const QString resolved = info.filePath();
    // The folder is the text before the last '/', so that a link followed by ".." is resolved
    // by the system, not cancelled out as text.
    const qsizetype slash = resolved.lastIndexOf(QLatin1Char('/'));
    const QString folderText = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : resolved.left(slash);
    const QString folder = QFileInfo(folderText).canonicalFilePath();
    const QString name = resolved.mid(slash + 1);
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + name;
}
