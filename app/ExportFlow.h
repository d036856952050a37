#pragma once

#include "base/Result.h"
#include "core/ChannelState.h"
#include "pack/PackRequest.h"
#include "pack/Packer.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>

class GpuTextureMenu;
class QStatusBar;
class QWidget;

// Export and overwrite from the window: the limits checked first, the save dialog, the pack
// at the chosen depth, the write with its progress in the status bar, and what the user is
// told afterwards. The window keeps the record of the last export.
class ExportFlow
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    using Slots = std::array<const ChannelState *, 4>;

    // `gpuTexture` holds the encoding, mipmaps and quality of .dds and .ktx2 exports.
    ExportFlow(QWidget *window, QStatusBar *statusBar, const Slots &states, const GpuTextureMenu *gpuTexture);

    // Asks for a path and writes `document`'s texture there: the path, or empty when it was
    // refused or failed (the user is told why) or cancelled.
    QString exportNew(const PackRequest &document, bool sixteenBits);
    // Says in the status bar and a box that `path` was exported.
    void announceExport(const QString &path, bool sixteenBits);
    // Writes `document`'s texture over its output again; false when it failed or was cancelled.
    bool overwrite(const PackRequest &document, bool sixteenBits);
    // Says in the status bar that `path` was overwritten.
    void announceOverwrite(const QString &path, bool sixteenBits);

private:
    // 16 when they are asked for and the format of `path` holds them, else 8.
    static int exportDepth(const QString &path, bool sixteenBits);
    // What the window's user changes to get under the packer's limits.
    static Packer::Remedies limitRemedies();
    // What an export to `path` writes: the packer's texture of the states at exportDepth(),
    // refused over the packer's limits.
    Result packForExport(PackRequest document, const QString &path, bool sixteenBits, QImage *packed) const;
    // What the depth `path` was written at means, for the status bar and the confirmation.
    QStringList depthNotes(const QString &path, bool sixteenBits) const;
    bool reportFailure(const Result &result, const QString &title, const QString &path);
    // The line naming the file a message is about.
    static QString fileLine(const QString &path);
    Result writeExport(const QString &path, const QImage &packed);

    QWidget *m_window;
    QStatusBar *m_statusBar;
    Slots m_slots;
    const GpuTextureMenu *m_gpuTexture;
};
