#pragma once

#include <QString>
#include <QVariant>

// The user's settings, read and written only while they are kept in a regular file: a pipe or
// a device put in its place would block the program that reads it. Unreadable settings read
// as empty and keep nothing.
namespace Settings {

bool isReadable();
QVariant value(const QString &key);
void setValue(const QString &key, const QVariant &value);
// The folder the settings file is kept in (~/.config/Vantrel on Linux).
QString folder();

} // namespace Settings
