/*
 * Splits a file's base name into lowercase words and looks them up, last word first, in a fixed
 * table that maps each accepted spelling to one role name.
 */
#include "MapRoles.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QHash<QString, QString> &spellings()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("ao"), QStringLiteral("occlusion")},
        {QStringLiteral("occlusion"), QStringLiteral("occlusion")},
        {QStringLiteral("ambientocclusion"), QStringLiteral("occlusion")},
        {QStringLiteral("rough"), QStringLiteral("roughness")},
        {QStringLiteral("roughness"), QStringLiteral("roughness")},
        {QStringLiteral("metal"), QStringLiteral("metallic")},
        {QStringLiteral("metallic"), QStringLiteral("metallic")},
        {QStringLiteral("metalness"), QStringLiteral("metallic")},
        {QStringLiteral("height"), QStringLiteral("height")},
        {QStringLiteral("opacity"), QStringLiteral("opacity")},
        {QStringLiteral("mask"), QStringLiteral("mask")},
    };
    return table;
}

QStringList wordsOf(const QString &name)
{
    // A lowercase letter or digit followed by a capital marks a word break, so "PlateMetallic"
    // gives "plate" and "metallic", while the run of capitals in "RockAO" stays whole as "ao".
    // This must happen before toLower(), which erases the capitals it relies on.
    static const QRegularExpression humps(QStringLiteral("([a-z0-9])([A-Z])"));
    static const QRegularExpression separators(QStringLiteral("[_\\-. ]+"));
    QString spaced = name;
    spaced.replace(humps, QStringLiteral("\\1 \\2"));
    return spaced.toLower().split(separators, Qt::SkipEmptyParts);
}

} // namespace

QString MapRoles::roleOf(const QString &fileName)
{
    const QStringList words = wordsOf(QFileInfo(fileName).completeBaseName());
    // Walking backwards makes the last match win: "Metal_Rough.png" gives "metal", "rough" and
    // returns "roughness". Words must match a key exactly, so "ao2" names nothing.
    for (auto word = words.crbegin(); word != words.crend(); ++word) {
        const auto role = spellings().constFind(*word);
        if (role != spellings().constEnd())
            return *role;
    }
    return QString();
}
