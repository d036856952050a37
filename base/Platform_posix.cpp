#include "base/Platform.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef VANTREL_LINUX_TUNING
#include <malloc.h>
#endif

namespace {

Result systemFailure()
{
    return Result::failure(QString::fromLocal8Bit(std::strerror(errno)));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

namespace Platform {

EntryKind entryKind(const QString &path)
{
    struct stat info = {};
    if (::lstat(native(path).constData(), &info) != 0)
        return EntryKind::None;
    if (S_ISREG(info.st_mode))
        return EntryKind::Regular;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    if (S_ISFIFO(info.st_mode))
        return EntryKind::Fifo;
    if (S_ISSOCK(info.st_mode))
        return EntryKind::Socket;
    return EntryKind::Device;
}

QString fileIdentity(const QString &path)
{
    struct stat info = {};
    if (::stat(native(path).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

QString comparedName(const QString &path)
{
    return path;
}

Result openForReading(const QString &path, QFile *file, const Result &notRegular)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. The
    // type is checked on what was opened, so nothing swapped in after a check gets through.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return systemFailure();
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->setFileName(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Result::failure(file->errorString());
    }
    return Result();
}

Result flushToDisk(QFile &file)
{
    if (!file.flush())
        return Result::failure(file.errorString());
    return ::fsync(file.handle()) == 0 ? Result() : systemFailure();
}

Result replaceFile(const QString &from, const QString &target)
{
    std::error_code error;
    std::filesystem::rename(native(from).toStdString(), native(target).toStdString(), error);
    return error ? Result::failure(QString::fromLocal8Bit(error.message().c_str())) : Result();
}

QString refusedTarget(const QString &)
{
    return QString();
}

void *allocateLarge(std::size_t bytes)
{
    void *address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;
#ifdef VANTREL_LINUX_TUNING
    // Transparent huge pages: filling a 64 MB image takes a few hundred page faults instead
    // of sixteen thousand.
    ::madvise(address, bytes, MADV_HUGEPAGE);
#endif
    return address;
}

void freeLarge(void *address, std::size_t bytes)
{
    ::munmap(address, bytes);
}

qint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

namespace {

// The least of two limits, 0 meaning none.
qint64 leastLimit(qint64 a, qint64 b)
{
    return a && b ? std::min(a, b) : a ? a : b;
}

// A cgroup's memory limit as its file gives it; 0 for none ("max", or v1's largest figure).
qint64 cgroupLimitIn(const QString &file)
{
    QFile value(file);
    if (!value.open(QIODevice::ReadOnly))
        return 0;
    bool number = false;
    const qint64 bytes = value.readAll().trimmed().toLongLong(&number);
    return number && bytes > 0 && bytes < (qint64(1) << 60) ? bytes : 0;
}

// The memory limit of the cgroup the process runs in, and of every cgroup above it (a
// container's, a scheduler's job): cgroup v2's memory.max or v1's memory.limit_in_bytes. 0
// where none is set or the system has no cgroups.
qint64 cgroupMemoryLimit()
{
    QFile groups(QStringLiteral("/proc/self/cgroup"));
    if (!groups.open(QIODevice::ReadOnly))
        return 0;
    qint64 limit = 0;
    for (const QByteArray &line : groups.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 3)
            continue;
        const bool unified = fields[0] == "0" && fields[1].isEmpty();
        if (!unified && !fields[1].split(',').contains("memory"))
            continue;
        // v2 alone is mounted at /sys/fs/cgroup; beside v1 at /sys/fs/cgroup/unified.
        const QString root = !unified ? QStringLiteral("/sys/fs/cgroup/memory")
                             : QFile::exists(QStringLiteral("/sys/fs/cgroup/unified/cgroup.controllers"))
                                 ? QStringLiteral("/sys/fs/cgroup/unified")
                                 : QStringLiteral("/sys/fs/cgroup");
        const QString name = unified ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes");
        QString group = QString::fromUtf8(fields.mid(2).join(':'));
        while (group.endsWith(QLatin1Char('/')))
            group.chop(1);
        for (;;) {
            limit = leastLimit(limit, cgroupLimitIn(root + group + name));
            if (group.isEmpty())
                break;
            group.truncate(group.lastIndexOf(QLatin1Char('/')));
        }
    }
    return limit;
}

} // namespace

qint64 processMemoryLimit()
{
    qint64 limit = cgroupMemoryLimit();
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit value{};
        if (::getrlimit(resource, &value) == 0 && value.rlim_cur != RLIM_INFINITY)
            limit = leastLimit(limit, qint64(value.rlim_cur));
    }
    return limit;
}

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream));
}

QStringList undecodableNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            names.append(QFile::decodeName(raw));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

NativePath nativePath(const QString &path)
{
    return NativePath(native(path).constData());
}

void removeFromHandler(const NativeChar *path)
{
    ::unlink(path);
}

namespace {

void (*terminationCleanup)() = nullptr;

extern "C" void terminated(int signal)
{
    terminationCleanup();
    ::_exit(128 + signal);
}

} // namespace

void onTermination(void (*cleanup)())
{
    terminationCleanup = cleanup;
    struct sigaction action = {};
    action.sa_handler = terminated;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A run started with SIGHUP ignored (nohup) keeps ignoring it.
        struct sigaction previous = {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void prepareConsoleProcess()
{
#ifdef VANTREL_LINUX_TUNING
    // A pack band by band frees and allocates the same few megabytes for every band: zlib's
    // streams, the strips' output, the rows read. By default glibc hands such blocks back to
    // the system as they are freed, and every page is faulted in and zeroed again for the
    // next band, which made a 16384² pack take half as long again. Blocks under 16 MB now
    // stay with the process; whole images still go back.
    constexpr int kKeptBytes = 16 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
    // A reader that stops early (`--progress json | head`) ends what it reads, not the run:
    // writes to it fail, and the batch goes on to its outputs, record and report.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace Platform
