/*
 * Guards each read and write of the toolkit's settings with a file-type check: value() and
 * setValue() construct QSettings only after isReadable() has passed.
 */
#include "base/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString Settings::folder()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Where the toolkit keeps the INI file, found without opening it.
    QString organization = QCoreApplication::organizationName();
    // QSettings falls back to this same name when no organisation is set, so the path still
    // matches the file it would open.
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organization;
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
#endif
}

bool Settings::isReadable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The application's file, and the organisation's file the toolkit reads as a fallback.
    const QString base = folder();
    for (const QString &file : {base + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf"),
                                base + QStringLiteral(".conf")}) {
        const QFileInfo info(file);
        // A file not made yet passes, so the first setValue() can create it; a folder or FIFO
        // fails.
        if (info.exists() && !info.isFile())
            return false;
    }
#endif
    return true;
}

QVariant Settings::value(const QString &key)
{
    return isReadable() ? QSettings().value(key) : QVariant();
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    if (isReadable())
        QSettings().setValue(key, value);
}
