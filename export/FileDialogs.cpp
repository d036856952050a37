#include "export/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

// Light text on dark ground, contrast above 4.5 : 1 everywhere (disabled buttons included).
const char kStyleSheet[] =
    "QWidget { background-color: rgb(45, 45, 45); color: rgb(235, 235, 235); }"
    "QAbstractItemView, QLineEdit, QComboBox { background-color: rgb(30, 30, 30); "
    "selection-background-color: rgb(116, 48, 241); selection-color: rgb(255, 255, 255); }"
    "QPushButton { background-color: rgb(70, 70, 70); border: 1px solid rgb(100, 100, 100); padding: 4px 12px; }"
    "QPushButton:disabled { color: rgb(185, 185, 185); }";

const char kLastFolderKey[] = "dialogs/lastFolder";

QString lastFolder()
{
    return QSettings().value(QLatin1String(kLastFolderKey)).toString();
}

QString run(QFileDialog &dialog)
{
    dialog.setStyleSheet(QLatin1String(kStyleSheet));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString path = dialog.selectedFiles().constFirst();
    QSettings().setValue(QLatin1String(kLastFolderKey), QFileInfo(path).absolutePath());
    return path;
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
    QFileDialog dialog(parent, caption, lastFolder(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog);
}

QString FileDialogs::saveImage(QWidget *parent, const QString &caption, const QString &filters)
{
    QFileDialog dialog(parent, caption, lastFolder(), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    return run(dialog);
}
