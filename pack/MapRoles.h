#pragma once

#include <QString>
#include <QStringList>

// Recognises what a texture map holds from its file name, as artists name them:
// "Rock_AO.png", "brick-roughness.tga", "PlateMetallic.png". A role is named by one word of
// the name, or two that spell it together ("Ambient_Occlusion", "DetailMask"); words are
// separated by '_', '-', '.', spaces or a change to capitals, and compared case-insensitively.
// Only the last word (or the last two) counts: a role word earlier in the name is part of the
// material's name ("metal_plate_diff_1k.png" is no metallic map).
namespace MapRoles {

// How a file name named its role.
struct Match {
    QString role; // empty: the last word names none
    QString spelling; // the word, or the two words joined, that named it, in lower case
    QString base; // the name without the spelling and its separator: what a set of maps shares
    QString earlier; // without a role: a role word before the last, which was not taken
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
