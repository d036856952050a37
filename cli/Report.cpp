/*
 * Turns batch items into JSON, as single progress lines or as one closing document, and puts that
 * document on disk. describe() builds the object for a set and serves both forms, so a field added
 * there shows up in both. check() and write() hand GuardedFile the same path, guard and kind, so
 * the early check asks about the same target as the later write.
 */
#include "cli/Report.h"

#include "base/GuardedFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

QString Report::statusName(BatchItem::Status status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a status is added. Until it has a case, such a status reads as "pending".
    switch (status) {
    case BatchItem::Status::Packed:
        return QStringLiteral("packed");
    case BatchItem::Status::Skipped:
        return QStringLiteral("skipped");
    case BatchItem::Status::Failed:
        return QStringLiteral("failed");
    case BatchItem::Status::Pending:
        break;
    }
    return QStringLiteral("pending");
}

QJsonObject Report::describe(const BatchItem &item)
{
    QJsonArray inputs;
    for (const InputDigest &input : item.inputs) {
        QJsonObject entry{{QStringLiteral("path"), input.path}};
        // An empty digest marks an input that was not hashed: its entry carries an error in place
        // of size and sha256, so readers must not count on those two.
        if (input.sha256.isEmpty()) {
            entry.insert(QStringLiteral("error"), input.error);
        } else {
            // JSON numbers are doubles here, exact for whole values up to 2^53.
            entry.insert(QStringLiteral("size"), double(input.size));
            entry.insert(QStringLiteral("sha256"), QString::fromLatin1(input.sha256));
        }
        inputs.append(entry);
    }
    return QJsonObject{{QStringLiteral("name"), item.name},
                       {QStringLiteral("output"), item.row.request.output},
                       {QStringLiteral("status"), statusName(item.status)},
                       {QStringLiteral("reason"), item.reason},
                       {QStringLiteral("inputs"), inputs},
                       {QStringLiteral("notes"), QJsonArray::fromStringList(item.notes)},
                       {QStringLiteral("bytes"), double(item.bytes)},
                       {QStringLiteral("milliseconds"), double(item.milliseconds)}};
}

QByteArray Report::progressLine(const BatchItem &item, int finished, int total)
{
    QJsonObject line = describe(item);
    line.insert(QStringLiteral("finished"), finished);
    line.insert(QStringLiteral("total"), total);
    // Compact output has no line break and escapes those inside strings, so the added one ends the
    // record.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray Report::document(const QString &command, const Shard &shard, const QList<BatchItem> &items, int exitCode,
                            qint64 milliseconds)
{
    QJsonArray sets;
    int counts[3] = {};
    qint64 bytes = 0;
    for (const BatchItem &item : items) {
        sets.append(describe(item));
        bytes += item.bytes;
        // The enum must number Packed, Skipped and Failed as 1, 2 and 3 to match the slots read
        // below. Pending sets are in none of the three counters, so of ten sets with four packed
        // and one failed, the other five show only in "sets".
        if (item.status != BatchItem::Status::Pending)
            ++counts[int(item.status) - 1];
    }
    const QJsonObject totals{{QStringLiteral("sets"), int(items.size())},
                             {QStringLiteral("packed"), counts[0]},
                             {QStringLiteral("skipped"), counts[1]},
                             {QStringLiteral("failed"), counts[2]},
                             {QStringLiteral("bytes"), double(bytes)},
                             {QStringLiteral("milliseconds"), double(milliseconds)}};
    const QJsonObject root{{QStringLiteral("program"), QCoreApplication::applicationName()},
                           {QStringLiteral("version"), QCoreApplication::applicationVersion()},
                           {QStringLiteral("command"), command},
                           {QStringLiteral("shard"), QJsonObject{{QStringLiteral("index"), shard.index},
                                                                 {QStringLiteral("count"), shard.count}}},
                           {QStringLiteral("exit_code"), exitCode},
                           {QStringLiteral("sets"), sets},
                           {QStringLiteral("totals"), totals}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

// A success passes through here too, so prefixed() has to leave one a success.
Result cannotWrite(const QString &path, const Result &why)
{
    return why.prefixed(QStringLiteral("the report '%1' cannot be written: ").arg(path));
}

} // namespace

Result Report::check(const QString &path, const WriteGuard &guard)
{
    return cannotWrite(path, GuardedFile::checkTarget(path, guard, GuardedFile::Kind::Document));
}

Result Report::write(const QString &path, const QByteArray &document, const WriteGuard &guard)
{
    return cannotWrite(path, GuardedFile::writeFile(path, document, guard, GuardedFile::Kind::Document));
}
