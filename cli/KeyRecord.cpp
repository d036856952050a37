#include "cli/KeyRecord.h"

#include "cli/ContentKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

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

QByteArray toJson(const QHash<QString, OutputRecord> &records)
{
    QJsonObject outputs;
    for (auto entry = records.cbegin(); entry != records.cend(); ++entry)
        outputs.insert(entry.key(), QJsonObject{{QStringLiteral("key"), QString::fromLatin1(entry->key)},
                                                {QStringLiteral("sha256"), QString::fromLatin1(entry->sha256)},
                                                {QStringLiteral("size"), double(entry->size)}});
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
    const QFileInfo info(recordPath(folder));
    QFile file(info.filePath());
    if (!info.isFile() || info.size() > kMaxRecordBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return fromJson(file.readAll());
}

Result KeyRecord::update(const QString &folder, const QHash<QString, OutputRecord> &entries)
{
    const std::lock_guard<std::mutex> threads(g_updateLock);
    QLockFile lock(recordPath(folder) + QStringLiteral(".lock"));
    lock.setStaleLockTime(60 * 1000);
    if (!lock.lock())
        return Result::failure(QStringLiteral("'%1': the record of outputs cannot be locked").arg(recordPath(folder)));
    QHash<QString, OutputRecord> records = read(folder);
    records.insert(entries);
    QSaveFile file(recordPath(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(toJson(records)) < 0 || !file.commit())
        return Result::failure(QStringLiteral("'%1': the record of outputs cannot be written: %2")
                                   .arg(recordPath(folder), file.errorString()));
    return Result();
}

OutputRecord KeyRecord::describeOutput(const QString &path)
{
    const InputDigest digest = ContentKey::digestFile(path);
    return digest.sha256.isEmpty() ? OutputRecord() : OutputRecord{QByteArray(), digest.sha256, digest.size};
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
    const OutputRecord now = describeOutput(path);
    if (now.size != found->size || now.sha256 != found->sha256)
        return QStringLiteral("the output was changed since it was written");
    return QString();
}
