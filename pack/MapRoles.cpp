/*
 * Finds the role of a texture map in its file name. The name is cut into words at separators and
 * at changes of case, and the last words are looked up in one table of roles and spellings, which
 * also serves the listing functions. What is left of the name after cutting the role out becomes
 * the base that the maps of one set share.
 */
#include "pack/MapRoles.h"

#include <QFileInfo>
#include <QList>

#include <utility>

namespace {

// Lookups lower the case of the input and not of the table, so names and spellings here must be in
// lower case.
struct Role {
    QString name;
    QStringList spellings; // besides the name itself, without its '-'
};

const QList<Role> &roleTable()
{
    // The order matters: roles() reports it, and a spelling entered in two rows would go to the
    // earlier one.
    static const QList<Role> table = {
        {QStringLiteral("occlusion"), {QStringLiteral("ao"), QStringLiteral("ambientocclusion"), QStringLiteral("occ")}},
        {QStringLiteral("roughness"), {QStringLiteral("rough")}},
        {QStringLiteral("smoothness"),
         {QStringLiteral("smooth"), QStringLiteral("gloss"), QStringLiteral("glossiness")}},
        {QStringLiteral("metallic"), {QStringLiteral("metal"), QStringLiteral("metalness")}},
        {QStringLiteral("height"), {QStringLiteral("disp"), QStringLiteral("displacement")}},
        {QStringLiteral("detail-mask"), {QStringLiteral("detailmask"), QStringLiteral("detail")}},
        {QStringLiteral("opacity"), {QStringLiteral("alpha"), QStringLiteral("transparency")}},
        {QStringLiteral("mask"), {}},
        {QStringLiteral("emission"), {QStringLiteral("emissive"), QStringLiteral("emit")}},
        {QStringLiteral("specular"), {}},
    };
    return table;
}

// One word of a name: where it stands and how it reads in lower case.
struct Word {
    int start;
    int end;
    QString text;
};

bool isSeparator(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(' ');
}

// Cuts a name into words without their separators. A capital starts a new word only after a small
// letter or a digit: "PlateMetallic" gives "plate" and "metallic", "Rock2K" gives "rock2" and "k",
// but the capitals of "AO" stay together.
QList<Word> wordsOf(const QString &name)
{
    QList<Word> words;
    int start = -1;
    // Runs one step past the last character so that a word reaching the end of the name is closed
    // as well.
    for (int i = 0; i <= name.size(); ++i) {
        const bool atEnd = i == name.size();
        const bool boundary = atEnd || isSeparator(name.at(i))
                              || (i > 0 && name.at(i).isUpper()
                                  && (name.at(i - 1).isLower() || name.at(i - 1).isDigit()));
        if (boundary && start >= 0) {
            words.append({start, i, name.mid(start, i - start).toLower()});
            start = -1;
        }
        // Comes after the closing step, so a capital that ends one word also starts the next.
        if (!atEnd && !isSeparator(name.at(i)) && start < 0)
            start = i;
    }
    return words;
}

// The name with characters [start, end) cut out with the separator before them (or, at the
// start, after them), and no separator left at either end.
QString without(const QString &name, int start, int end)
{
    if (start > 0 && isSeparator(name.at(start - 1)))
        --start;
    else if (end < name.size() && isSeparator(name.at(end)))
        ++end;
    QString rest = name.left(start) + name.mid(end);
    // Only one separator was cut with the word. "Rock__AO" leaves "Rock_" at this point, and
    // trimming makes it "Rock".
    while (!rest.isEmpty() && isSeparator(rest.front()))
        rest.remove(0, 1);
    while (!rest.isEmpty() && isSeparator(rest.back()))
        rest.chop(1);
    return rest;
}

} // namespace

QString MapRoles::roleOfSpelling(const QString &spelling)
{
    const QString word = spelling.toLower();
    for (const Role &role : roleTable()) {
        if (role.name == word || role.spellings.contains(word))
            return role.name;
    }
    return QString();
}

// For "Rock_AO.png", "rockao" names nothing, then "ao" gives occlusion with the base "Rock". For
// "DetailMask.png" the pair "detailmask" is found first; the last word alone would have given
// mask.
MapRoles::Match MapRoles::match(const QString &fileName)
{
    const QString name = QFileInfo(fileName).completeBaseName();
    const QList<Word> words = wordsOf(name);
    const int last = int(words.size()) - 1;
    if (last < 0)
        return {QString(), QString(), name, QString()};
    // Two words that spell a role together win over the second alone.
    const std::pair<int, QString> candidates[] = {{last - 1, last > 0 ? words[last - 1].text + words[last].text : QString()},
                                                  {last, words[last].text}};
    // With a single word the first candidate has index -1 but an empty spelling, so that index is
    // never used.
    for (const auto &[first, spelling] : candidates) {
        const QString role = spelling.isEmpty() ? QString() : roleOfSpelling(spelling);
        if (!role.isEmpty())
            return {role, spelling, without(name, words[first].start, words[last].end), QString()};
    }
    // Searches backwards for the nearest earlier word that names a role. "metal_plate_diff_1k"
    // gets no role and keeps its whole name as base, with "metal" reported as earlier.
    for (int i = last - 1; i >= 0; --i) {
        if (!roleOfSpelling(words[i].text).isEmpty())
            return {QString(), QString(), name, words[i].text};
    }
    return {QString(), QString(), name, QString()};
}

QString MapRoles::roleOf(const QString &fileName)
{
    return match(fileName).role;
}

QStringList MapRoles::roles()
{
    QStringList names;
    for (const Role &role : roleTable())
        names.append(role.name);
    return names;
}

// Unlike roleOfSpelling(), this takes only the exact role name; another spelling or other capitals
// give an empty list.
QStringList MapRoles::spellingsOf(const QString &role)
{
    for (const Role &each : roleTable()) {
        if (each.name == role)
            return QStringList{each.name} + each.spellings;
    }
    return {};
}
