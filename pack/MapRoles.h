#pragma once

#include <QString>
#include <QStringList>

// Recognises what a texture map holds from its file name, as artists name them:
// "Rock_AO.png", "brick-roughness.tga", "PlateMetallic.png". A role is named by one word of
// the name, or two that spell it together ("Ambient_Occlusion", "DetailMask"); words are
// separated by '_', '-', '.', spaces or a change to capitals, and compared case-insensitively.
// The last word that names a role wins.
namespace MapRoles {

// How a file name named its role.
struct Match {
    QString role; // empty: no word of the name names one
    QString spelling; // the word, or the two words joined, that named it, in lower case
    bool suffix = false; // the spelling ends the name
    QString base; // the name without the spelling and its separator: what a set of maps shares
};

// The role of a file's name (folder and suffix aside).
Match match(const QString &fileName);
// match(fileName).role.
QString roleOf(const QString &fileName);
// The role a spelling such as "ao" or "gloss" names; empty if it names none.
QString roleOfSpelling(const QString &spelling);
// Every role, in a fixed order: occlusion, roughness, smoothness, metallic, height,
// detail-mask, opacity, mask, emission, specular.
QStringList roles();
// The spellings of one role, its own name first.
QStringList spellingsOf(const QString &role);

} // namespace MapRoles
