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
#include <QSet>
#include <QTextStream>

namespace {

QString folderOf(const BatchItem &item)
{
    return QFileInfo(item.row.request.output).absolutePath();
}

} // namespace

BatchSession::BatchSession(const QList<BatchItem> &items, const Options &options, QTextStream &err)
    : m_items(items), m_options(options), m_committed(size_t(items.size())), m_err(err)
{
    // Each map's header read once, here (a folder's plan read its maps' already): the checks,
    // the memory gate and the pack reuse what it said.
    for (BatchItem &item : m_items) {
        if (item.row.error.isEmpty())
            item.row.request.describeSources();
    }
}

WriteGuard BatchSession::filesOf(const QList<BatchItem> &plan)
{
    WriteGuard files;
    for (const BatchItem &item : plan) {
        // A set that cannot be packed reads nothing.
        for (const SlotSource &source : item.row.request.sources) {
            if (!source.file.isEmpty() && item.row.error.isEmpty())
                files.addInput(source.file, QStringLiteral("the map"));
        }
        if (!item.row.request.output.isEmpty())
            files.addOutput(item.row.request.output);
    }
    return files;
}

Result BatchSession::checkWrites(const QString &report) const
{
    if (!report.isEmpty()) {
        if (const Result allowed = Report::check(report, m_options.files); !allowed)
            return allowed;
    }
    if (!m_options.recordOutputs)
        return Result();
    QSet<QString> folders;
    for (const BatchItem &item : m_items)
        folders.insert(folderOf(item));
    for (const QString &folder : std::as_const(folders)) {
        if (const Result allowed = KeyRecord::check(folder, m_options.files); !allowed)
            return allowed;
    }
    return Result();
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
    const auto done = [&](int row, const JobResult &result, qint64 milliseconds, int, int) {
        BatchItem &item = m_items[itemOfRow[row]];
        item.status = result.ok() ? BatchItem::Status::Packed : BatchItem::Status::Failed;
        if (!result.ok())
            item.reason = result.result.reason();
        item.notes = result.notes;
        item.milliseconds = milliseconds;
        if (result.ok() && !result.written.isEmpty()) {
            m_committed[size_t(itemOfRow[row])] = result.written.constFirst();
            item.bytes = result.written.constFirst().size;
        }
        finished(item);
    };
    BatchRunner::run(rows, m_options.workers, m_options.files, done);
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
    // What each pack committed, hashed as it was written: what another process may have put in
    // its place since is not what this run made.
    QHash<QString, QHash<QString, OutputRecord>> byFolder;
    for (int index = 0; index < m_items.size(); ++index) {
        const BatchItem &item = m_items[index];
        const CommittedFile &committed = m_committed[size_t(index)];
        if (item.status == BatchItem::Status::Packed && !item.key.isEmpty() && !committed.sha256.isEmpty())
            byFolder[folderOf(item)].insert(QFileInfo(item.row.request.output).fileName(),
                                            OutputRecord{item.key, committed.sha256, committed.size});
    }
    for (auto folder = byFolder.cbegin(); folder != byFolder.cend(); ++folder) {
        if (const Result updated = KeyRecord::update(folder.key(), folder.value(), m_options.files); !updated)
            return updated;
    }
    return Result();
}
