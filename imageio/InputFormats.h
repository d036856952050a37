#pragma once

#include <QString>
#include <QStringList>

// The formats a source may be in: every format of the table with a reader of its own, and
// every format the toolkit's readers take. The open dialogs, the folder planner and the reader's callers all ask here.
namespace InputFormats {

// The suffixes, lower case and sorted: "bmp", "exr", "gif", "jpeg", "jpg", "png", "tga", ...
const QStringList &suffixes();
// Whether `file`'s suffix is one of them.
bool isReadable(const QString &file);
// The open dialog's filters: "Images (*.png *.jpg *.jpeg *.bmp *.tga)" first, as the dialog
// has always opened, then every format read, together and one by one.
QString dialogFilters();

} // namespace InputFormats
