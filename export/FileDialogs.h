#pragma once

#include <QString>

class QWidget;

// The program's open and save dialogs. Open dialogs start in the folder a load last succeeded
// from, save dialogs in the folder an export last succeeded to (both kept in the settings);
// they carry a style sheet of their own, so that the toolkit's own dialog and its prompts stay
// readable inside the dark window; native dialogs are not styled at all.
namespace FileDialogs {

// The chosen file, or an empty string when the user cancelled.
QString openImage(QWidget *parent, const QString &caption, const QString &filter);
// The open dialog's filters for maps: `designed` first, then every image Vantrel reads in one
// entry, then an entry for each format, so a map in any of them can be picked.
QString sourceImageFilters(const QString &designed);
// As openImage; a name typed without a suffix gets the selected filter's suffix.
QString saveImage(QWidget *parent, const QString &caption, const QString &filters);

// Called once the file was read or written: the next dialog of that kind starts in its folder.
void rememberLoadFolder(const QString &loadedFile);
void rememberExportFolder(const QString &exportedFile);

// A remembered folder a dialog may start in: an existing folder on a real file system.
// Pseudo-file systems are refused because the dialog reads what it lists, and some of their
// files (/proc/kmsg) block a reader for good.
bool isUsableFolder(const QString &folder);

} // namespace FileDialogs
