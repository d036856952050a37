#include "cli/KeyRecord.h"

#include "base/GuardedFile.h"
#include "base/RegularFile.h"
#include "cli/ContentKey.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// A record stays small (a few hundred bytes an output); more than this is not ours.
constexpr qint64 kMaxRecordBytes = 256 * 1024 * 1024;
constexpr int kFormat = 1;

// Lock files serve other processes; threads of this one take turns here first.
std::mutex g_updateLock;

QString recordPath(const QString &folder)
{
    return QDir(folder).filePath(KeyRecord::fileName());
}

QHash<QString, OutputRecord> fromJson(const QByteArray &bytes)
{
    QHash<QString, OutputRecord> records;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat)
        return records;
    const QJsonObject outputs = root.value(QStringLiteral("outputs")).toObject();
    for (auto entry = outputs.begin(); entry != outputs.end(); ++entry) {
        const QJsonObject fields = entry.value().toObject();
        OutputRecord record{fields.value(QStringLiteral("key")).toString().toLatin1(),
                            fields.value(QStringLiteral("sha256")).toString().toLatin1(),
                            qint64(fields.value(QStringLiteral("size")).toDouble(-1))};
        if (!record.key.isEmpty() && !record.sha256.isEmpty() && record.size >= 0)
            records.insert(entry.key(), record);
    }
    return records;
}

// An object keeps its members in order of name: added in that order, each goes at the end,
// where added in any other order each would move the ones after it.
QByteArray toJson(const QHash<QString, OutputRecord> &records)
{
    QStringList names = records.keys();
    std::sort(names.begin(), names.end());
    QJsonObject outputs;
    for (const QString &name : std::as_const(names)) {
        const OutputRecord &entry = *records.constFind(name);
        outputs.insert(name, QJsonObject{{QStringLiteral("key"), QString::fromLatin1(entry.key)},
                                         {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256)},
                                         {QStringLiteral("size"), double(entry.size)}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat}, {QStringLiteral("outputs"), outputs}})
        .toJson(QJsonDocument::Indented);
}

} // namespace

QString KeyRecord::fileName()
{
    return QStringLiteral(".vantrel-keys");
}

QHash<QString, OutputRecord> KeyRecord::read(const QString &folder)
{
    // A link in its place is not ours: whatever it points at says nothing of our outputs.
    QByteArray bytes;
    if (QFileInfo(recordPath(folder)).isSymLink() || !RegularFile::read(recordPath(folder), kMaxRecordBytes, &bytes))
        return {};
    return fromJson(bytes);
}

Result KeyRecord::check(const QString &folder, const WriteGuard &guard)
{
    const QString path = recordPath(folder);
    for (const QString &file : {path, path + QStringLiteral(".lock")}) {
        if (const Result allowed = GuardedFile::checkTarget(file, guard, GuardedFile::Kind::Own); !allowed)
            return allowed.prefixed(QStringLiteral("the record of outputs '%1' cannot be written: ").arg(path));
    }
    return Result();
}

Result KeyRecord::update(const QString &folder, const QHash<QString, OutputRecord> &entries, const WriteGuard &guard)
{
    const std::lock_guard<std::mutex> threads(g_updateLock);
    const QString path = recordPath(folder);
    const auto failed = [&](const Result &why) {
        return why.prefixed(QStringLiteral("the record of outputs '%1' cannot be written: ").arg(path));
    };
    // Refused before the lock is taken, so that nothing is made beside a record that is not ours.
    if (const Result allowed = GuardedFile::checkTarget(path, guard, GuardedFile::Kind::Own); !allowed)
        return failed(allowed);
    std::unique_ptr<GuardedFile::Lock> lock;
    if (const Result locked = GuardedFile::Lock::take(path + QStringLiteral(".lock"), &lock); !locked)
        return failed(locked);
    QHash<QString, OutputRecord> records = read(folder);
    records.insert(entries);
    return failed(GuardedFile::writeFile(path, toJson(records), guard, GuardedFile::Kind::Own));
}

QString KeyRecord::staleReason(const QString &path, const QByteArray &key, const QHash<QString, OutputRecord> &records)
{
    const QFileInfo info(path);
    const auto found = records.constFind(info.fileName());
    if (!info.exists())
        return QStringLiteral("no output yet");
    if (!info.isFile())
        return QStringLiteral("the output is not a regular file");
    if (found == records.constEnd())
        return QStringLiteral("no record of how the output was made");
    if (key.isEmpty() || found->key != key)
        return QStringLiteral("maps, preset or options changed");
    const InputDigest now = ContentKey::digestFile(path);
    if (now.sha256.isEmpty() || now.size != found->size || now.sha256 != found->sha256)
        return QStringLiteral("the output was changed since it was written");
    return QString();
}
