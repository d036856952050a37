#include "base/GuardedFile.h"

#include "base/Platform.h"
#include "base/TemporaryFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>


namespace {

// The temporary file's name is the target's plus seven characters, or, where that would
// pass the system's limit on a name, a short hidden one.
constexpr int kNameMax = 255;
constexpr int kTemporarySuffix = 7;
// The system's limit on links in a row.
constexpr int kMaxLinks = 40;
// Another process holds the record's lock for one merge, well under a second; a lock left by
// a process that died on another host is taken as stale after a minute, so the wait is longer.
constexpr int kStaleLockMs = 60 * 1000;
constexpr int kLockWaitMs = 90 * 1000;
constexpr int kLockRetryMs = 50;

// What is at `path` itself, a link not followed; empty when nothing is.
QString kindAt(const QString &path)
{
    switch (Platform::entryKind(path)) {
    case Platform::EntryKind::None:
        return QString();
    case Platform::EntryKind::Regular:
        return QStringLiteral("a regular file");
    case Platform::EntryKind::Link:
        return QStringLiteral("a symbolic link");
    case Platform::EntryKind::Folder:
        return QStringLiteral("a folder");
    case Platform::EntryKind::Fifo:
        return QStringLiteral("a FIFO");
    case Platform::EntryKind::Socket:
        return QStringLiteral("a socket");
    case Platform::EntryKind::Device:
        break;
    }
    return QStringLiteral("a device");
}

bool isLink(const QString &path)
{
    return kindAt(path) == QLatin1String("a symbolic link");
}

Result notRegular(const QString &path)
{
    return Result::failure(QStringLiteral("'%1' is not a regular file; only regular files are replaced").arg(path));
}

Result linkRefused(const QString &path)
{
    return Result::failure(QStringLiteral("'%1' is a symbolic link; Vantrel's own files are never written through one").arg(path));
}

QString randomSuffix()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix = QStringLiteral(".");
    for (int index = 1; index < kTemporarySuffix; ++index)
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
    return suffix;
}

} // namespace

GuardedFile::GuardedFile(const QString &path, const WriteGuard &guard, Kind kind)
    : m_path(path), m_guard(guard), m_kind(kind), m_target(path)
{
}

GuardedFile::~GuardedFile()
{
    if (m_temporary && !m_committed) {
        m_temporary->close();
        QFile::remove(m_temporary->fileName());
        TemporaryFiles::forget(m_temporary->fileName());
    }
}

Result GuardedFile::resolveTarget()
{
    m_target = m_path;
    if (m_kind == Kind::Own)
        return isLink(m_path) ? linkRefused(m_path) : Result();
    // A link keeps pointing where it did: its target is what gets replaced.
    QFileInfo info(m_path);
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == kMaxLinks)
            return Result::failure(QStringLiteral("'%1': too many levels of symbolic links").arg(m_path));
        info.setFile(info.symLinkTarget());
    }
    m_target = info.filePath();
    return Result();
}

Result GuardedFile::check() const
{
    if (const QString refused = Platform::refusedTarget(m_target); !refused.isEmpty())
        return Result::failure(refused);
    if (m_kind == Kind::Own && isLink(m_path))
        return linkRefused(m_path);
    // What was followed at the start is not followed again: a link put there since is refused.
    const QString kind = kindAt(m_target);
    if (!kind.isEmpty() && kind != QLatin1String("a regular file"))
        return notRegular(m_path);
    return m_kind == Kind::Output ? m_guard.checkOutput(m_path) : m_guard.checkOther(m_path);
}

Result GuardedFile::begin()
{
    if (const Result resolved = resolveTarget(); !resolved)
        return resolved;
    if (const Result allowed = check(); !allowed)
        return allowed;
    if (const Result made = makeTemporary(); !made) {
        const QFileInfo target(m_target);
        m_inPlaceCandidate = target.isFile() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable();
        return made;
    }
    return QIODevice::open(QIODevice::WriteOnly) ? Result() : Result::failure(errorString());
}

Result GuardedFile::makeTemporary()
{
    const QFileInfo target(m_target);
    const bool roomForSuffix = QFile::encodeName(target.fileName()).size() + kTemporarySuffix <= kNameMax;
    const QString stem = roomForSuffix ? m_target : target.dir().filePath(QStringLiteral(".vantrel"));
    // A new name each try, made only if nothing is there: never an existing file or a link.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto file = std::make_unique<QFile>(stem + randomSuffix());
        // Known before it exists, so that a signal never finds it made and not yet known.
        TemporaryFiles::add(file->fileName());
        // Unbuffered, so that a write that fails is the system's own and carries its reason
        // ("No space left on device"): a buffer flushed short reports none.
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (target.isFile())
                file->setPermissions(target.permissions());
            m_temporary = std::move(file);
            return Result();
        }
        TemporaryFiles::forget(file->fileName());
        if (kindAt(file->fileName()).isEmpty())
            return Result::failure(file->errorString());
    }
    return Result::failure(QStringLiteral("no temporary file could be made beside '%1'").arg(m_target));
}

qint64 GuardedFile::size() const
{
    return m_temporary ? m_temporary->size() : 0;
}

bool GuardedFile::seek(qint64 offset)
{
    return m_temporary && m_temporary->seek(offset) && QIODevice::seek(offset);
}

qint64 GuardedFile::readData(char *, qint64)
{
    return -1;
}

qint64 GuardedFile::writeData(const char *data, qint64 size)
{
    if (!m_temporary)
        return -1;
    const qint64 at = pos();
    const qint64 written = m_temporary->write(data, size);
    if (written < 0) {
        setErrorString(m_temporary->errorString());
        return -1;
    }
    // Bytes written in order are hashed as they go; an encoder that goes back over what it
    // wrote has the file hashed once it is whole.
    if (at == m_hashed && !m_rewritten) {
        m_hash.addData(QByteArrayView(data, written));
        m_hashed += written;
    } else if (at < m_hashed) {
        m_rewritten = true;
    }
    return written;
}

QString GuardedFile::failureReason(const QString &encoderReason)
{
    if (!m_temporary)
        return encoderReason;
    // One more write, to a file that is discarded anyway, makes the system name the cause.
    if (m_temporary->error() == QFileDevice::NoError && m_temporary->write("", 1) == 1)
        m_temporary->flush();
    return m_temporary->error() != QFileDevice::NoError ? m_temporary->errorString() : encoderReason;
}

Result GuardedFile::hashWritten(QByteArray *sha256)
{
    if (!m_rewritten && m_hashed == m_temporary->size()) {
        *sha256 = m_hash.result().toHex();
        return Result();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!m_temporary->seek(0) || !hash.addData(m_temporary.get()))
        return Result::failure(m_temporary->errorString());
    *sha256 = hash.result().toHex();
    return Result();
}

Result GuardedFile::commit(CommittedFile *committed)
{
    if (!m_temporary || !isOpen())
        return Result::failure(QStringLiteral("'%1' was not begun").arg(m_path));
    // Everything reaches the disk before the file is replaced, and a full disk is reported in
    // its own words.
    if (const Result synced = Platform::flushToDisk(*m_temporary); !synced)
        return synced;
    CommittedFile done{m_path, m_temporary->size(), QByteArray()};
    if (const Result hashed = hashWritten(&done.sha256); !hashed)
        return hashed;
    if (const Result allowed = check(); !allowed)
        return allowed;
    m_temporary->close();
    // Replacing the name never writes through what is there: a link put there since is replaced, not followed.
    if (const Result replaced = Platform::replaceFile(m_temporary->fileName(), m_target); !replaced)
        return replaced;
    m_committed = true;
    TemporaryFiles::forget(m_temporary->fileName());
    QIODevice::close();
    if (committed)
        *committed = done;
    return Result();
}

Result GuardedFile::checkTarget(const QString &path, const WriteGuard &guard, Kind kind)
{
    GuardedFile file(path, guard, kind);
    if (const Result resolved = file.resolveTarget(); !resolved)
        return resolved;
    return file.check();
}

Result GuardedFile::writeFile(const QString &path, const QByteArray &bytes, const WriteGuard &guard, Kind kind,
                          CommittedFile *committed)
{
    GuardedFile file(path, guard, kind);
    if (const Result begun = file.begin(); !begun)
        return begun;
    if (file.write(bytes) != bytes.size())
        return Result::failure(file.failureReason(file.errorString()));
    return file.commit(committed);
}

GuardedFile::Lock::Lock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}

GuardedFile::Lock::~Lock() = default;

Result GuardedFile::Lock::take(const QString &path, std::unique_ptr<Lock> *lock)
{
    auto file = std::make_unique<QLockFile>(path);
    file->setStaleLockTime(kStaleLockMs);
    const QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        // Checked before every try: the toolkit's lock would wait forever on a FIFO, a folder
        // or a link to either.
        const QString kind = kindAt(path);
        if (!kind.isEmpty() && kind != QLatin1String("a regular file"))
            return Result::failure(QStringLiteral("'%1' is %2, not a lock file; nothing is written through it (remove it "
                                                  "if no run is writing this folder)")
                                       .arg(path, kind));
        if (file->tryLock(0)) {
            lock->reset(new Lock(std::move(file)));
            return Result();
        }
        if (file->error() != QLockFile::LockFailedError)
            return Result::failure(QStringLiteral("'%1': the lock file cannot be made (%2)")
                                       .arg(path, file->error() == QLockFile::PermissionError
                                                      ? QStringLiteral("no permission to create it")
                                                      : QStringLiteral("unknown error")));
        if (deadline.hasExpired())
            break;
        QThread::msleep(kLockRetryMs);
    }
    qint64 pid = 0;
    QString host;
    QString application;
    file->getLockInfo(&pid, &host, &application);
    return Result::failure(QStringLiteral("'%1' is held by process %2 on %3 after a wait of %4 s; remove it if no run "
                                          "is writing this folder")
                               .arg(path)
                               .arg(pid)
                               .arg(host.isEmpty() ? QStringLiteral("an unknown host") : host)
                               .arg(kLockWaitMs / 1000));
}
