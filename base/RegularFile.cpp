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

QString notRegular(const QString &path)
{
    return QStringLiteral("'%1' is not a regular file").arg(path);
}

} // namespace

bool RegularFile::open(const QString &path, QFile *file, QString *reason)
{
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. The
    // type is checked on what was opened, so nothing swapped in after a check gets through.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = notRegular(path);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->setFileName(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file->errorString();
        return false;
    }
    return true;
#else
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        *reason = notRegular(path);
        return false;
    }
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *reason = file->errorString();
        return false;
    }
    return true;
#endif
}

bool RegularFile::read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *reason)
{
    QFile file;
    if (!open(path, &file, reason))
        return false;
    if (file.size() > maxBytes) {
        *reason = QStringLiteral("%1 bytes, more than the %2 bytes such a file may have").arg(file.size()).arg(maxBytes);
        return false;
    }
    try {
        // One byte more than allowed tells a file that grew since it was measured.
        QByteArray read = file.read(maxBytes + 1);
        if (read.size() > maxBytes) {
            *reason = QStringLiteral("more than the %1 bytes such a file may have").arg(maxBytes);
            return false;
        }
        if (file.error() != QFileDevice::NoError) {
            *reason = file.errorString();
            return false;
        }
        *bytes = std::move(read);
    } catch (const std::bad_alloc &) {
        *reason = QStringLiteral("not enough memory to read it");
        return false;
    }
    return true;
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
