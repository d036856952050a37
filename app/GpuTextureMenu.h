#pragma once

#include "base/Result.h"
#include "gputex/GpuTextureOptions.h"

#include <QObject>
#include <QSize>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;
struct PackRequest;

// The preview menu's "GPU texture" submenu: the encoding a typed .dds or .ktx2 export takes,
// its mipmaps and the encoder's effort, and whether the preview shows the texture encoded.
// Every choice is kept in the settings.
class GpuTextureMenu : public QObject
{
    Q_OBJECT

public:
    explicit GpuTextureMenu(QObject *parent);

    // Adds the submenu to `menu`; until the user picks an encoding, the one checked is what an
    // export of `depth` bits gets (BC7 at 8, uncompressed at 16).
    void addTo(QMenu *menu, int depth);
    GpuTextureOptions options() const;
    // Takes `options` back (an undo), kept in the settings; emits nothing.
    void setOptions(const GpuTextureOptions &options);
    bool previewEncoded() const;
    // Why an export of `document` to `path` cannot be written with the options, in the
    // window's words: a block encoding at 16 bits, a map in a channel BC4 or BC5 does not store.
    Result checkExport(const QString &path, const PackRequest &document) const;
    // The information line's format when the preview shows the texture encoded: the encoding,
    // whether mips follow, and the size of the file (a .ktx2 if the last export was one, else a
    // .dds), short enough for the line to stay whole at the window's designed width.
    QString formatText(const QSize &size, int depth, const QString &lastExport) const;

signals:
    // The encoding, the mipmaps or the quality changed: what a .dds or .ktx2 export writes.
    void optionsChanged();
    void previewToggled();

private:
    QAction *addChoice(QActionGroup *group, const QString &text, int value);
    void chooseEncoding(GpuTextureOptions::Encoding encoding);
    void chooseQuality(GpuTextureOptions::Quality quality);
    static QString encodingName(GpuTextureOptions::Encoding encoding);

    GpuTextureOptions m_options;
    QActionGroup *m_encodings;
    QActionGroup *m_qualities;
    QAction *m_mips;
    QAction *m_previewEncoded;
};
