#pragma once

#include "base/Result.h"
#include "base/WriteGuard.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QIODevice>
#include <QString>

#include <memory>

class QFile;
class QLockFile;

// What a committed file holds: its size and the SHA-256 of the bytes written into it, taken
// as they were written.
struct CommittedFile
{
    QString path; // as the caller named it
    qint64 size = 0;
    QByteArray sha256; // hex
};

// The one way Vantrel creates files. The bytes go to a temporary file beside the target,
// made new (never an existing file, never through a link), and replace the target only on
// commit, after the target is checked again: only a regular file or nothing is replaced,
// never a file the run's WriteGuard protects. An uncommitted temporary file is removed.
class GuardedFile : public QIODevice
{
public:
    enum class Kind {
        Output, // an image named by the user or the plan: a link to a regular file stays a link
                // and its target is replaced; written only as the output it was added as
        Document, // a report named by the user: links followed; never an input or an output
        Own, // a file of the program's own (the record of outputs): never through a link
    };

    GuardedFile(const QString &path, const WriteGuard &guard, Kind kind);
    ~GuardedFile() override;

    // Checks the target and makes the temporary file beside it.
    Result begin();
    // Whether begin() failed only because its folder takes no temporary file, while the
    // target is a regular file its user may write (which may then be written in place).
    bool canWriteInPlace() const { return m_inPlaceCandidate; }
    // The file the bytes replace: where a link is followed, its target.
    const QString &target() const { return m_target; }
    // Why the bytes could not be written, in the system's words where it has them (an
    // encoder that a full disk stops can only say that it failed).
    QString failureReason(const QString &encoderReason);
    // Checks the target again and moves the temporary file over it, everything on disk first.
    Result commit(CommittedFile *committed);

    // The checks begin() makes, for a file written in place.
    Result check() const;

    // Whether `path` could be written now: the checks begin() makes, with nothing made.
    static Result checkTarget(const QString &path, const WriteGuard &guard, Kind kind);
    // `bytes` whole as `path`.
    static Result writeFile(const QString &path, const QByteArray &bytes, const WriteGuard &guard, Kind kind,
                            CommittedFile *committed = nullptr);

    // A lock file of the program's own, taken within a bounded wait. A lock path that is a
    // link, a folder, a FIFO or anything but a regular file is refused at once, and a lock
    // held past the wait is a failure naming its holder.
    class Lock
    {
    public:
        ~Lock();
        static Result take(const QString &path, std::unique_ptr<Lock> *lock);

    private:
        explicit Lock(std::unique_ptr<QLockFile> file);
        std::unique_ptr<QLockFile> m_file;
    };

    qint64 size() const override;
    bool seek(qint64 offset) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    Result resolveTarget();
    Result makeTemporary();
    Result hashWritten(QByteArray *sha256);

    QString m_path;
    const WriteGuard &m_guard;
    Kind m_kind;
    QString m_target;
    std::unique_ptr<QFile> m_temporary;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_hashed = 0; // bytes hashed as written, in order
    bool m_rewritten = false; // a write went back over earlier bytes: hash the file instead
    bool m_inPlaceCandidate = false;
    bool m_committed = false;
};
