#pragma once

#include <QString>

// Recognises what a texture map holds from its file name, as artists name them:
// "Rock_AO.png", "brick-roughness.tga", "PlateMetallic.png". A role is named by one word of
// the name, words being separated by '_', '-', '.', spaces or a change to capitals; the
// last word that names a role wins.
namespace MapRoles {

// "occlusion", "roughness", "metallic", "height", "opacity" or "mask"; empty if no word of
// the file's name (folder and suffix aside) names one.
QString roleOf(const QString &fileName);

} // namespace MapRoles
