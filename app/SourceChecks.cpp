/*
 * Takes a source file through decoding and a validity check, then tells the user what the output
 * will do to it. choose() relies on read(), and read() on decode(); a failure there ends the load,
 * while a non-square image or one larger than the output only brings a message. The output size
 * comes from a callback at each check, so a size changed since construction counts.
 */
#include "app/SourceChecks.h"

#include "app/StyledMessage.h"
#include "core/TextureProcessor.h"
#include "export/BusyCursor.h"
#include "export/FileDialogs.h"
#include "imageio/InputFormats.h"
#include "pack/Packer.h"
#include "pack/SourceLoader.h"

#include <QFileInfo>
#include <QStatusBar>

#include <utility>

namespace {

// Hints name files and what to change: they stay long enough to read.
constexpr int kHintTimeoutMs = 15000;

} // namespace

SourceChecks::SourceChecks(QWidget *window, QStatusBar *statusBar, std::function<QSize()> outputSize)
    : m_window(window)
    , m_statusBar(statusBar)
    , m_outputSize(std::move(outputSize))
{
}

bool SourceChecks::choose(const QString &caption, QString &path, QImage &image)
{
    // `path` is overwritten before anything is checked: empty after a cancel, the refused file's
    // name after a failed read. Use it only on true.
    path = FileDialogs::openImage(m_window, caption, InputFormats::dialogFilters());
    if (path.isEmpty() || !read(path, image))
        return false;
    FileDialogs::rememberLoadFolder(path);
    return true;
}

bool SourceChecks::read(const QString &path, QImage &image)
{
    if (const Result read = decode(path, &image); !read) {
        StyledMessage::show(m_window, QMessageBox::Warning, tr("Invalid image"),
                            tr("The selected file could not be loaded."),
                            tr("%1: %2").arg(QFileInfo(path).fileName(), read.reason()));
        return false;
    }
    warnIfNotSquare(image);
    return true;
}

Result SourceChecks::decode(const QString &path, QImage *image)
{
    // Lives only for this call, so it is gone before read() opens its modal box.
    const BusyCursor busy;
    const Result read = SourceLoader::read(path, image);
    // A file can decode and still be refused here; the image is tested only after a successful
    // read.
    if (read && !TextureProcessor::isValidSourceImage(*image))
        return Result::failure(tr("Not an image"));
    return read;
}

void SourceChecks::warnIfNotSquare(const QImage &image)
{
    if (TextureProcessor::isSquareTexture(image))
        return;
    const QSize output = m_outputSize();
    StyledMessage::show(m_window, QMessageBox::Warning, tr("Non-square texture"),
                        tr("The image is %1 x %2 pixels and is not square.\n").arg(image.width()).arg(image.height()),
                        tr("It will be stretched to the %1 x %2 output: its pixels will not be square in "
                           "the packed texture.")
                            .arg(output.width())
                            .arg(output.height()));
}

bool SourceChecks::exceedsOutput(const QImage &image) const
{
    const QSize output = m_outputSize();
    // One side too long is enough: 4096 x 512 exceeds 2048 x 2048 by its width, while an equal
    // size does not.
    return image.width() > output.width() || image.height() > output.height();
}

// The information line shows these facts; the status bar also says what to change.
void SourceChecks::showLoadHint(const QImage &image, bool wholeTexture, bool useAlpha)
{
    QStringList hints;
    if (wholeTexture && image.hasAlphaChannel() && !useAlpha)
        hints.append(tr("The texture has an alpha channel, which is not exported: tick Use alpha channel? to keep it"));
    if (exceedsOutput(image)) {
        const QSize output = m_outputSize();
        hints.append(tr("The map is %1 x %2, larger than the %3 x %4 output: choose a larger Width and Height to "
                        "keep every pixel")
                         .arg(image.width())
                         .arg(image.height())
                         .arg(output.width())
                         .arg(output.height()));
    }
    // Both hints can apply at once and share one message; with none, the bar keeps what it shows.
    if (!hints.isEmpty())
        m_statusBar->showMessage(hints.join(QStringLiteral("; ")), kHintTimeoutMs);
}

void SourceChecks::showMappingNote(const QString &path, const QImage &image)
{
    const QString note = Packer::mappingNote(path, image);
    // Without a timeout the note stays until another message replaces it or the bar is cleared.
    if (!note.isEmpty())
        m_statusBar->showMessage(note);
}
