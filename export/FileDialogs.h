#pragma once

#include <QString>

class QWidget;

// The program's open and save dialogs. They start in the folder used last (kept in the
// settings) and carry a style sheet of their own, so that the toolkit's own dialog and its
// prompts stay readable inside the dark window; native dialogs are not styled at all.
namespace FileDialogs {

// The chosen file, or an empty string when the user cancelled.
QString openImage(QWidget *parent, const QString &caption, const QString &filter);
// As openImage; a name typed without a suffix gets the selected filter's suffix.
QString saveImage(QWidget *parent, const QString &caption, const QString &filters);

} // namespace FileDialogs
