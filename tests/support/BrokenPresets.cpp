/*
 * Builds a table of faulty preset files, each with the reason expected for it. A row is a tag, the
 * JSON text and the reason; the last row adds false, because its JSON is sound and only its name
 * clashes. Some rows share the text of kRgb or kRoles, so a change to the parser's wording or its
 * list of roles has to be matched here.
 */
#include "BrokenPresets.h"

namespace {

// Three sound channels, for files whose fault lies elsewhere.
const QByteArray kRgb = R"("r": {"role": "occlusion", "default": 255}, "g": {"role": "roughness", "inverted": ["smoothness"]}, "b": {"default": 0})";
// In the order the unknown-role message lists them. The rows for 'shine' and 'rougness' both
// splice this text in.
const QString kRoles = QStringLiteral(
    "occlusion, roughness, smoothness, metallic, height, detail-mask, opacity, mask, emission, specular");

} // namespace

// The list is built anew on each call from kRgb and kRoles, which are set up at program start: a
// static initializer in another file must not call this, as it could run before they exist.
QList<BrokenPreset> BrokenPresets::all()
{
    // The byte numbers count the text before the cut: {"name": and its space make 9 bytes, and the
    // second text ends after 55. kRgb has no outer braces, so a row opens the channels object
    // before it and closes with }} after it. Of the bad defaults, 256 is one over the limit, 1e300
    // is beyond any int and 0.5 has a fraction. In the inversion row r takes roughness and g's
    // inverted list names it again, so inverted roles count as taken too.
    return {
        {"not JSON", "{\"name\": ", "not valid JSON: unterminated object at byte 9"},
        {"cut short", R"({"name": "x", "channels": {"r": {"role": "roughness"}, )", "not valid JSON: unterminated object at byte 55"},
        {"not an object", "[1]", "a preset must be a JSON object"},
        {"unknown key", R"({"name": "mine", "colour": 1, "channels": {)" + kRgb + "}}", "unknown key 'colour'"},
        {"name with a slash", R"({"name": "../mine", "channels": {)" + kRgb + "}}",
         "'name' must be 1 to 64 lower-case letters, digits or '-'"},
        {"suffix with a slash", R"({"name": "mine", "suffix": "/x", "channels": {)" + kRgb + "}}",
         "'suffix' must be 1 to 64 letters, digits, '_', '.' or '-'"},
        {"suffix naming a role", R"({"name": "mine", "suffix": "_MASK", "channels": {)" + kRgb + "}}",
         "the suffix '_MASK' names a role: maps named so would be taken for outputs and overwritten; give the "
         "preset another suffix"},
        {"unknown channel", R"({"name": "mine", "channels": {)" + kRgb + R"(, "x": {"default": 0}}})",
         "unknown channel 'x' (r, g, b, a)"},
        {"no blue", R"({"name": "mine", "channels": {"r": {"default": 0}, "g": {"default": 0}}})",
         "no channel 'b': a preset gives r, g and b, and a for RGBA"},
        {"unknown role", R"({"name": "mine", "channels": {"r": {"role": "shine"}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': unknown role 'shine' (roles: " + kRoles + ")"},
        {"misspelt role", R"({"name": "x", "channels": {"r": {"role": "rougness"}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': unknown role 'rougness' (roles: " + kRoles + ")"},
        {"misspelt key", R"({"name": "x", "channels": {"r": {"role": "roughness", "defualt": 1}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': unknown key 'defualt' (role, inverted, default)"},
        {"default over 255", R"({"name": "mine", "channels": {"r": {"default": 256}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': 'default' must be a whole number from 0 to 255"},
        {"default far over 255", R"({"name": "x", "channels": {"r": {"default": 1e300}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': 'default' must be a whole number from 0 to 255"},
        {"default not whole", R"({"name": "x", "channels": {"r": {"default": 0.5}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': 'default' must be a whole number from 0 to 255"},
        {"neither role nor default", R"({"name": "mine", "channels": {"r": {}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': a channel without a role needs a default and takes no inverted roles"},
        {"role twice", R"({"name": "mine", "channels": {"r": {"role": "metallic"}, "g": {"role": "metallic"}, "b": {"default": 0}}})",
         "role 'metallic' is taken more than once"},
        {"role twice through an inversion",
         R"({"name": "x", "channels": {"r": {"role": "roughness"}, "g": {"role": "smoothness", "inverted": ["roughness"]},
            "b": {"default": 0}}})",
         "role 'roughness' is taken more than once"},
        {"inverted not a list",
         R"({"name": "mine", "channels": {"r": {"role": "roughness", "inverted": "smoothness"}, "g": {"default": 0}, "b": {"default": 0}}})",
         "channel 'r': 'inverted' must be a list of roles"},
        {"a built-in's name", R"({"name": "gltf-orm", "channels": {"r": {"default": 0}, "g": {"default": 0}, "b": {"default": 0}}})",
         "a preset named 'gltf-orm' exists already", false},
    };
}
