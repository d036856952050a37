/*
 * Answers the program's questions to the system with Win32 calls. Paths are converted to native
 * separators and UTF-16 on the way in, and most failures come back as a Result carrying the
 * system's own message. Writing a file safely takes several of these calls: refusedTarget before
 * anything is written, flushToDisk on the new file, then replaceFile to put it in place.
 * onTermination stores a cleanup that the console handler runs before it ends the process.
 */
#include "base/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <io.h>
#include <windows.h>

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString systemMessage(DWORD code)
{
    // FormatMessageW allocates this buffer itself, hence the cast of its address below and the
    // LocalFree. If it fails, the pointer stays null, which LocalFree accepts.
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    LocalFree(text);
    // System messages end in a line break, trimmed above, and often a full stop, dropped here so
    // the text can stand inside a longer sentence.
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message.isEmpty() ? QStringLiteral("system error %1").arg(code) : message;
}

// Opens what is at `path` itself, a link or junction not followed, to ask about it.
HANDLE openForQuery(const QString &path)
{
    // Asking for attributes only, with all sharing allowed, works even on a file another program
    // holds open. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all.
    return CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The names Windows gives to devices in every folder, with any suffix: "nul.png" is NUL.
bool isDeviceName(QString base)
{
    static const QStringList kDevices = {QStringLiteral("CON"),    QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                         QStringLiteral("NUL"),    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    // Windows ignores trailing spaces and dots in a name, so "nul " is still the device.
    while (base.endsWith(QLatin1Char(' ')) || base.endsWith(QLatin1Char('.')))
        base.chop(1);
    base = base.toUpper();
    if (kDevices.contains(base))
        return true;
    // COM1 to COM9 and LPT1 to LPT9, and their superscript forms.
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        // Only the digits 1 to 9 count: "COM0" is an ordinary name, and "COM10" already failed the
        // length test.
        const QChar digit = base.at(3);
        return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
               digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

} // namespace

namespace Platform {

EntryKind entryKind(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::None;
    // Must come before the folder test: a junction carries both attributes and has to be reported
    // as a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Device;
    return EntryKind::Regular;
}

QString fileIdentity(const QString &path)
{
    // Followed through links, as the file written is the one they point to.
    const HANDLE handle = CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return QString();
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known)
        return QString();
    // The high half is widened before the shift; shifted as a 32-bit value it would be lost.
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return QStringLiteral("%1:%2").arg(quint64(info.dwVolumeSerialNumber)).arg(index);
}

QString comparedName(const QString &path)
{
    return path.toCaseFolded();
}

Result openForReading(const QString &path, QFile *file, const Result &notRegular)
{
    // Windows has no FIFOs in its folders: what is not a regular file is refused before opening.
    const HANDLE handle = openForQuery(path);
    if (handle == INVALID_HANDLE_VALUE)
        return Result::failure(systemMessage(GetLastError()));
    // The disk test turns away devices such as NUL; a folder also counts as disk, so it needs the
    // second test. A link passes, and the open below follows it.
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && entryKind(path) != EntryKind::Folder;
    CloseHandle(handle);
    if (!regular)
        return notRegular;
    file->setFileName(path);
    return file->open(QIODevice::ReadOnly) ? Result() : Result::failure(file->errorString());
}

Result flushToDisk(QFile &file)
{
    // Qt's own buffer has to go out first, since FlushFileBuffers covers only what the system has
    // already been given.
    if (!file.flush())
        return Result::failure(file.errorString());
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        return Result::failure(systemMessage(GetLastError()));
    return Result();
}

Result replaceFile(const QString &from, const QString &target)
{
    // MOVEFILE_WRITE_THROUGH holds the call until the move is on the disk. Copying is not allowed
    // for, so both paths must be on the same volume.
    if (MoveFileExW(native(from).c_str(), native(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Result();
    // Read before the message is built, as later calls may change the thread's last error.
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION)
        return Result::failure(QStringLiteral("'%1' is open in another program, which keeps it from being replaced; it "
                                              "was left as it was (close it there and try again)")
                                   .arg(QDir::toNativeSeparators(target)));
    return Result::failure(systemMessage(code));
}

QString refusedTarget(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Cut at the first dot, not the last: "nul.tar.gz" is tested as "nul". A name without a dot is
    // tested whole.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (isDeviceName(dot < 0 ? name : name.left(dot)))
        return QStringLiteral("'%1' is a device name on Windows, not a file name; choose another name").arg(name);
    // Refused before anything is written: the system would refuse to replace it too, but
    // not say why.
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    // A path that does not exist yet has no attributes and is accepted. Folders are left out
    // because Windows does not treat their read-only mark as a ban on writing.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("'%1' is read-only; it was left as it was").arg(QDir::toNativeSeparators(path));
    return QString();
}

void *allocateLarge(std::size_t bytes)
{
    // Committed pages arrive zeroed, as callers of allocateLarge expect; failure gives null.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeLarge(void *address, std::size_t)
{
    // MEM_RELEASE requires a size of 0 and the exact address VirtualAlloc returned, and frees the
    // whole region, so the caller's size is not used.
    VirtualFree(address, 0, MEM_RELEASE);
}

qint64 physicalMemory()
{
    MEMORYSTATUSEX status = {};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys) : 0;
}

qint64 processMemoryLimit()
{
    // A job object's limit on this process's memory or on the job's, whichever is set and least.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    // A null job handle means the job this process runs in; outside any job the query fails, which
    // counts as no limit.
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof(info), nullptr))
        return 0;
    qint64 limit = 0;
    const DWORD flags = info.BasicLimitInformation.LimitFlags;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
        limit = qint64(info.ProcessMemoryLimit);
    // A limit of 0 means none so far, so the job's figure is then taken as it is. With 4 GB for
    // the process and 2 GB for the job, the result is 2 GB.
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) && (!limit || qint64(info.JobMemoryLimit) < limit))
        limit = qint64(info.JobMemoryLimit);
    return limit;
}

bool isTerminal(std::FILE *stream)
{
    return _isatty(_fileno(stream));
}

QStringList undecodableNames(const QString &)
{
    return QStringList();
}

NativePath nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Takes a path already converted by nativePath, so nothing is allocated while the process is
// ending.
void removeFromHandler(const NativeChar *path)
{
    ::DeleteFileW(path);
}

namespace {

void (*terminationCleanup)() = nullptr;

// The console's events as the signals they stand for: Ctrl+C is SIGINT (2), Ctrl+Break
// SIGBREAK (21), closing the console or ending the session SIGHUP (1).
BOOL WINAPI terminated(DWORD event)
{
    // The exit status becomes 130 for Ctrl+C, 149 for Ctrl+Break and 129 for the rest.
    const int signal = event == CTRL_C_EVENT ? 2 : event == CTRL_BREAK_EVENT ? 21 : 1;
    // Windows calls this handler on a thread of its own, so the cleanup runs while the program's
    // other threads are still working.
    terminationCleanup();
    ::ExitProcess(UINT(128 + signal));
}

} // namespace

void onTermination(void (*cleanup)())
{
    // Stored before the handler is registered, because the handler calls it without a null check.
    terminationCleanup = cleanup;
    ::SetConsoleCtrlHandler(terminated, TRUE);
}

void prepareConsoleProcess()
{
}

} // namespace Platform
