#include "export/FileDialogs.h"

#include "imageio/ImageFormatPlugins.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMimeDatabase>

#include "base/Palette.h"
#include "base/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

// Light text on dark ground, in the colours of the palette.
const char kStyleSheet[] =
    "QWidget { background-color: @panel; color: @text; }"
    "QAbstractItemView, QLineEdit, QComboBox { background-color: @ground; "
    "selection-background-color: @selection; selection-color: @textOnSelection; }"
    "QPushButton { background-color: @button; border: 1px solid @border; padding: 4px 12px; }"
    "QPushButton:disabled { color: @textDisabled; }";

const char kLoadFolderKey[] = "dialogs/loadFolder";
const char kExportFolderKey[] = "dialogs/exportFolder";

// Kernel and device file systems: listing them is pointless and reading some of their files blocks.
const char *const kPseudoFileSystems[] = {"proc",      "sysfs",    "devtmpfs", "devpts",     "cgroup",
                                          "cgroup2",   "debugfs",  "tracefs",  "securityfs", "pstore",
                                          "bpf",       "configfs", "efivarfs", "mqueue",     "hugetlbfs",
                                          "fusectl",   "autofs",   "binfmt_misc"};

// The remembered folder, or the home folder when it is no longer usable. Never empty: the
// toolkit would then start in the folder any dialog last accepted, even one that failed.
QString rememberedFolder(const char *key)
{
    const QString folder = Settings::value(QLatin1String(key)).toString();
    return FileDialogs::isUsableFolder(folder) ? folder : QDir::homePath();
}

void remember(const char *key, const QString &file)
{
    Settings::setValue(QLatin1String(key), QFileInfo(file).absolutePath());
}

// The toolkit's dialog keeps a last folder of its own, shared by every program built on the
// toolkit, and a new dialog starts listing it before it is told where to start. One that is
// no longer usable is forgotten first, so that listing cannot block.
void forgetUnusableToolkitFolder()
{
    QSettings toolkit(QSettings::UserScope, QStringLiteral("QtProject"));
    const QString key = QStringLiteral("FileDialog/lastVisited");
    const QUrl folder = toolkit.value(key).toUrl();
    if (!folder.isEmpty() && !FileDialogs::isUsableFolder(folder.toLocalFile()))
        toolkit.remove(key);
}

QString run(QFileDialog &dialog, const QString &folder)
{
    // The toolkit's own last folder may have replaced the one the dialog was made with.
    dialog.setDirectory(folder);
    dialog.setStyleSheet(Palette::styleSheet(kStyleSheet));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// "PNG Image (*.png)" gives "png".
QString suffixOf(const QString &nameFilter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(nameFilter).captured(1);
}

} // namespace

QString FileDialogs::openImage(QWidget *parent, const QString &caption, const QString &filter)
{
    forgetUnusableToolkitFolder();
    const QString folder = rememberedFolder(kLoadFolderKey);
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog, folder);
}

QString FileDialogs::saveImage(QWidget *parent, const QString &caption, const QString &filters)
{
    forgetUnusableToolkitFolder();
    const QString folder = rememberedFolder(kExportFolderKey);
    QFileDialog dialog(parent, caption, folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    return run(dialog, folder);
}

void FileDialogs::rememberLoadFolder(const QString &loadedFile)
{
    remember(kLoadFolderKey, loadedFile);
}

void FileDialogs::rememberExportFolder(const QString &exportedFile)
{
    remember(kExportFolderKey, exportedFile);
}

bool FileDialogs::isUsableFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QByteArray type = QStorageInfo(folder).fileSystemType();
    return std::none_of(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems),
                        [&type](const char *pseudo) { return type == pseudo; });
}
