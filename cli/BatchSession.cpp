#include "cli/BatchSession.h"

#include "base/Parallel.h"
#include "cli/BatchRunner.h"
#include "cli/ContentKey.h"
#include "cli/KeyRecord.h"
#include "cli/ProgressLine.h"
#include "cli/Report.h"
#include "cli/SetCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace {

QString folderOf(const BatchItem &item)
{
    return QFileInfo(item.row.request.output).absolutePath();
}

} // namespace

BatchSession::BatchSession(const QList<BatchItem> &items, const Options &options, QTextStream &err)
    : m_items(items), m_options(options), m_err(err)
{
}

void BatchSession::checkOutputs()
{
    if (!m_options.skipUnchanged && !m_options.recordOutputs && !m_options.digestInputs)
        return;
    QHash<QString, QHash<QString, OutputRecord>> records; // by output folder
    if (m_options.skipUnchanged) {
        for (const BatchItem &item : std::as_const(m_items)) {
            if (!records.contains(folderOf(item)))
                records.insert(folderOf(item), KeyRecord::read(folderOf(item)));
        }
    }
    const QString version = QCoreApplication::applicationVersion();
    Parallel::forEachIndex(int(m_items.size()), m_options.workers, [&](int index) {
        BatchItem &item = m_items[index];
        if (!item.row.error.isEmpty())
            return;
        // A set the pack refuses from its headers alone is not worth hashing.
        if (!SetCheck::beforeReading(item.row.request))
            return;
        QElapsedTimer timer;
        timer.start();
        item.inputs = ContentKey::digestInputs(item.row.request);
        if (m_options.recordOutputs || m_options.skipUnchanged)
            item.key = ContentKey::of(item.row.request, item.inputs, m_options.presetContent, version);
        if (!m_options.skipUnchanged)
            return;
        item.reason = KeyRecord::staleReason(item.row.request.output, item.key, records.value(folderOf(item)));
        if (item.reason.isEmpty()) {
            item.status = BatchItem::Status::Skipped;
            item.reason = QStringLiteral("unchanged: the output is what its maps, preset and options make");
            item.bytes = QFileInfo(item.row.request.output).size();
            item.milliseconds = timer.elapsed();
        }
    });
}

void BatchSession::run()
{
    m_started.start();
    QList<ManifestRow> rows;
    QList<int> itemOfRow;
    for (int index = 0; index < m_items.size(); ++index) {
        if (m_items[index].status == BatchItem::Status::Skipped) {
            finished(m_items[index]);
        } else {
            rows.append(m_items[index].row);
            itemOfRow.append(index);
        }
    }
    BatchRunner::run(rows, m_options.workers, [&](int row, const JobResult &result, qint64 milliseconds, int, int) {
        BatchItem &item = m_items[itemOfRow[row]];
        item.status = result.ok() ? BatchItem::Status::Packed : BatchItem::Status::Failed;
        if (!result.ok())
            item.reason = result.result.reason();
        item.notes = result.notes;
        item.milliseconds = milliseconds;
        item.bytes = result.ok() ? QFileInfo(item.row.request.output).size() : 0;
        finished(item);
    });
    if (m_options.progressCount && !m_items.isEmpty())
        m_err << '\n' << Qt::flush;
}

void BatchSession::finished(BatchItem &item)
{
    ++m_finished;
    if (m_options.progressJson)
        m_err << QString::fromUtf8(Report::progressLine(item, m_finished, int(m_items.size())));
    else if (m_options.progressCount)
        m_err << ProgressLine::redrawn(ProgressLine::text(m_finished, int(m_items.size()), setInProgress(), m_started.elapsed()));
    m_err.flush();
}

// Sets are taken in order, so the first one not finished is being packed.
QString BatchSession::setInProgress() const
{
    for (const BatchItem &item : m_items) {
        if (item.status == BatchItem::Status::Pending)
            return item.name;
    }
    return QString();
}

Result BatchSession::recordOutputs()
{
    if (!m_options.recordOutputs)
        return Result();
    QList<int> packed;
    for (int index = 0; index < m_items.size(); ++index) {
        if (m_items[index].status == BatchItem::Status::Packed && !m_items[index].key.isEmpty())
            packed.append(index);
    }
    std::vector<OutputRecord> written(size_t(packed.size()));
    Parallel::forEachIndex(int(packed.size()), m_options.workers, [&](int index) {
        const BatchItem &item = m_items[packed[index]];
        written[size_t(index)] = KeyRecord::describeOutput(item.row.request.output);
        written[size_t(index)].key = item.key;
    });
    QHash<QString, QHash<QString, OutputRecord>> byFolder;
    for (int index = 0; index < packed.size(); ++index) {
        const BatchItem &item = m_items[packed[index]];
        if (!written[size_t(index)].sha256.isEmpty())
            byFolder[folderOf(item)].insert(QFileInfo(item.row.request.output).fileName(), written[size_t(index)]);
    }
    for (auto folder = byFolder.cbegin(); folder != byFolder.cend(); ++folder) {
        if (const Result updated = KeyRecord::update(folder.key(), folder.value()); !updated)
            return updated;
    }
    return Result();
}
