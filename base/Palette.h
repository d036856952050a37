#pragma once

#include <QString>

// The program's colours, each named by what it paints. Style sheets written in code name
// them as "@name" ("QMenu { color: @text; }") and take their values from here.
namespace Palette {

// `sheet` with each "@name" replaced by the colour of that name.
QString styleSheet(const char *sheet);

} // namespace Palette
