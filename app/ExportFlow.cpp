/*
 * Runs an export in steps that return a Result, so that a refusal, failure or cancellation skips
 * the steps after it and ends in reportFailure(). exportNew() and overwrite() share
 * packForExport() and writeExport() and differ in where the path comes from. The announce methods
 * are separate calls for the caller to make after success. They read the slots through the stored
 * pointers at that moment, so the slots must outlive this object and still hold what was exported.
 */
#include "app/ExportFlow.h"

#include "app/GpuTextureMenu.h"
#include "app/StyledMessage.h"
#include "export/BusyCursor.h"
#include "export/ExportService.h"
#include "export/FileDialogs.h"
#include "imageio/ImageFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace {

constexpr int kStatusTimeoutMs = 3000;

} // namespace

ExportFlow::ExportFlow(QWidget *window, QStatusBar *statusBar, const Slots &states,
                       const GpuTextureMenu *gpuTexture)
    : m_window(window)
    , m_statusBar(statusBar)
    , m_slots(states)
    , m_gpuTexture(gpuTexture)
{
}

// A pack over the limits is refused before the dialog opens, at the deeper of the depths
// the export may take.
QString ExportFlow::exportNew(const PackRequest &document, bool sixteenBits)
{
    // The path, and so the final depth, is not known yet; packForExport() checks again with the
    // real one. The empty path keeps the file line out of the message.
    PackRequest deepest = document;
    deepest.depth = sixteenBits ? 16 : 8;
    if (!reportFailure(Packer::checkLimits(deepest, limitRemedies()), tr("Export failed"), QString()))
        return QString();
    QString path;
    QImage packed;
    Result exported = ExportService::chooseExportPath(m_window, &path);
    if (exported)
        exported = packForExport(document, path, sixteenBits, &packed);
    if (exported)
        exported = writeExport(path, packed);
    if (!reportFailure(exported, tr("Export failed"), path))
        return QString();
    // Reached only after a successful write, so the folder of a failed or cancelled export is not
    // remembered here.
    FileDialogs::rememberExportFolder(path);
    return path;
}

void ExportFlow::announceExport(const QString &path, bool sixteenBits)
{
    const QStringList notes = depthNotes(path, sixteenBits);
    m_statusBar->showMessage(
        (QStringList{tr("Exported: %1").arg(QFileInfo(path).fileName())} + notes).join(QStringLiteral("; ")),
        kStatusTimeoutMs);
    // The status bar's word is gone behind the box within seconds: the box says it too.
    StyledMessage::show(m_window, QMessageBox::Information, tr("Export complete"),
                        tr("The packed texture was exported."),
                        (QStringList{fileLine(path)} + notes).join(QLatin1Char('\n')));
}

bool ExportFlow::overwrite(const PackRequest &document, bool sixteenBits)
{
    // No dialog opens here, so the limit check inside packForExport() comes early enough.
    QImage packed;
    Result written = packForExport(document, document.output, sixteenBits, &packed);
    if (written)
        written = writeExport(document.output, packed);
    return reportFailure(written, tr("Overwrite failed"), document.output);
}

void ExportFlow::announceOverwrite(const QString &path, bool sixteenBits)
{
    m_statusBar->showMessage(
        (QStringList{tr("Overwritten: %1").arg(QFileInfo(path).fileName())} + depthNotes(path, sixteenBits))
            .join(QStringLiteral("; ")),
        kStatusTimeoutMs);
}

int ExportFlow::exportDepth(const QString &path, bool sixteenBits)
{
    // Packing and the notes both take the depth from here, so the message matches what was
    // written.
    return sixteenBits && ImageFileWriter::holdsSixteenBits(path) ? 16 : 8;
}

Packer::Remedies ExportFlow::limitRemedies()
{
    const QString smaller = tr("; choose a smaller Width and Height");
    return {smaller, smaller};
}

Result ExportFlow::packForExport(PackRequest document, const QString &path, bool sixteenBits, QImage *packed) const
{
    const BusyCursor busy;
    // `document` is a copy, so the depth set here does not reach the caller. It is set before both
    // checks, which then judge the request at the depth to be written.
    document.depth = exportDepth(path, sixteenBits);
    if (const Result gpu = m_gpuTexture->checkExport(path, document); !gpu)
        return gpu;
    if (const Result fits = Packer::checkLimits(document, limitRemedies()); !fits)
        return fits;
    return Packer::pack(document, packed);
}

QStringList ExportFlow::depthNotes(const QString &path, bool sixteenBits) const
{
    const int depth = exportDepth(path, sixteenBits);
    QStringList notes;
    // With 16 bits asked for, a .jpg that is written at 8 gives "JPG holds 8 bits per channel;
    // exported at 8".
    if (sixteenBits && depth == 8)
        notes.append(tr("%1 holds 8 bits per channel; exported at 8").arg(QFileInfo(path).suffix().toUpper()));
    for (const ChannelState *slot : m_slots) {
        // An empty slot, or one whose texture has no file path, adds no note.
        const QString rounded = slot->hasTexture ? Packer::roundingNote(slot->filePath, slot->image, depth) : QString();
        if (!rounded.isEmpty() && !slot->filePath.isEmpty())
            notes.append(rounded);
    }
    // One file loaded into several slots can give the same note several times.
    notes.removeDuplicates();
    return notes;
}

// A failed export or overwrite says so with its reason and the file it was writing (if it
// got as far as a name); a cancelled one says nothing.
bool ExportFlow::reportFailure(const Result &result, const QString &title, const QString &path)
{
    // failed() and ok() are not opposites: a cancelled result is neither, so it shows no box but
    // still returns false.
    if (result.failed())
        StyledMessage::show(m_window, QMessageBox::Warning, title, tr("The image could not be saved."),
                            path.isEmpty() ? result.reason()
                                           : result.reason() + QLatin1Char('\n') + fileLine(path));
    return result.ok();
}

QString ExportFlow::fileLine(const QString &path)
{
    return tr("File: %1").arg(QDir::toNativeSeparators(path));
}

// Writes `packed` to `path` while the status bar shows how far the encoding got; a write the
// user cancelled with Esc says so there.
Result ExportFlow::writeExport(const QString &path, const QImage &packed)
{
    const QString name = QFileInfo(path).fileName();
    const Result written = ExportService::writeImage(path, packed, [this, name](int percent) {
        m_statusBar->showMessage(tr("Exporting %1: %2% encoded (Esc cancels)").arg(name).arg(percent));
    }, m_gpuTexture->options());
    // Replaces the last progress message, which has no timeout and would otherwise stay.
    if (written.isCancelled())
        m_statusBar->showMessage(tr("Export cancelled"), kStatusTimeoutMs);
    return written;
}
