/*
 * Turns a preset's JSON text into a checked channel layout, and later uses that layout to fill a
 * pack request from maps given by role. Reading goes from the top-level keys down to each channel,
 * and the first problem found ends it with a reason that gains its context (channel, then file) on
 * the way out. The describing and assigning methods rely on what reading has checked: roles are
 * known, no role is taken twice, and a channel without a role has a constant value. A preset must
 * therefore have been parsed successfully before it is used to assign maps.
 */
#include "pack/Preset.h"

#include "imageio/OutputFormats.h"
#include "pack/ChannelLetters.h"
#include "pack/MapRoles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// Keys outside `known` are most likely misspelt: refused rather than silently ignored.
QString unknownKey(const QJsonObject &object, const QStringList &known)
{
    for (auto key = object.begin(); key != object.end(); ++key) {
        if (!known.contains(key.key()))
            return key.key();
    }
    return QString();
}

// Both a channel's own role and each entry of its 'inverted' list pass through here, so later code
// may compare role names directly. The spelling must match the list exactly, case included.
Result checkRole(const QJsonValue &value)
{
    if (!value.isString())
        return Result::failure(QStringLiteral("a role must be a string"));
    if (!MapRoles::roles().contains(value.toString()))
        return Result::failure(QStringLiteral("unknown role '%1' (roles: %2)")
                                   .arg(value.toString(), MapRoles::roles().join(QStringLiteral(", "))));
    return Result();
}

// A missing 'default' leaves the channel's fill at -1, which later means that a map is required.
// An explicit JSON null is not the same as a missing key and is refused.
Result readFill(const QJsonValue &fill, PresetChannel *channel)
{
    if (fill.isUndefined())
        return Result();
    const double number = fill.toDouble(-1.0);
    // The -1.0 fallback puts a value that is not a number out of range, and the comparison with
    // floor() refuses fractions: 255 passes, while 256 and 127.5 do not. The cast to int below is
    // exact because of this.
    if (!fill.isDouble() || !(number >= 0 && number <= 255) || number != std::floor(number))
        return Result::failure(QStringLiteral("'default' must be a whole number from 0 to 255"));
    channel->fill = int(number);
    return Result();
}

// One channel's object.
Result readChannel(const QJsonValue &value, PresetChannel *channel)
{
    if (!value.isObject())
        return Result::failure(QStringLiteral("must be an object"));
    const QJsonObject object = value.toObject();
    const QString stray = unknownKey(object, {QStringLiteral("role"), QStringLiteral("inverted"), QStringLiteral("default")});
    if (!stray.isEmpty())
        return Result::failure(QStringLiteral("unknown key '%1' (role, inverted, default)").arg(stray));
    if (object.contains(QStringLiteral("role"))) {
        if (const Result role = checkRole(object.value(QStringLiteral("role"))); !role)
            return role;
        channel->role = object.value(QStringLiteral("role")).toString();
    }
    // A missing list and an empty one mean the same: toArray() gives an empty array for an
    // undefined value, so the loop below does nothing.
    const QJsonValue inverted = object.value(QStringLiteral("inverted"));
    if (!inverted.isUndefined() && !inverted.isArray())
        return Result::failure(QStringLiteral("'inverted' must be a list of roles"));
    for (const QJsonValue &each : inverted.toArray()) {
        if (const Result role = checkRole(each); !role)
            return role;
        channel->invertedFrom.append(each.toString());
    }
    if (const Result fill = readFill(object.value(QStringLiteral("default")), channel); !fill)
        return fill;
    // Has to come after role, 'inverted' and 'default' have all been read. A channel without a
    // role can never receive a map, so its constant is its only source; assign() counts on that
    // fill being 0 or more.
    if (channel->role.isEmpty() && (channel->fill < 0 || !channel->invertedFrom.isEmpty()))
        return Result::failure(QStringLiteral("a channel without a role needs a default and takes no inverted roles"));
    return Result();
}

QString readDocumentation(const QJsonValue &value)
{
    // Keys in here are not checked, so an entry such as "notes" may stand in the file without
    // being read. Absent parts drop out along with their punctuation: a title and a url without a
    // section give "title (url)".
    const QJsonObject object = value.toObject();
    QString text = object.value(QStringLiteral("title")).toString();
    const QString section = object.value(QStringLiteral("section")).toString();
    const QString url = object.value(QStringLiteral("url")).toString();
    if (!section.isEmpty())
        text += QStringLiteral(", ") + section;
    if (!url.isEmpty())
        text += QStringLiteral(" (%1)").arg(url);
    return text;
}

// A role taken by two channels, or twice by one, would make a map's place ambiguous.
QString repeatedRole(const std::array<PresetChannel, 4> &channels)
{
    QStringList seen;
    for (const PresetChannel &channel : channels) {
        for (const QString &role : QStringList{channel.role} + channel.invertedFrom) {
            if (role.isEmpty())
                continue;
            if (seen.contains(role))
                return role;
            seen.append(role);
        }
    }
    return QString();
}

// A suffix that reads as a role word ("_mask", "-AO", "DetailMask") would make every map of
// that role look like an output, which a set of the same base would then overwrite.
bool suffixNamesRole(const QString &suffix)
{
    // Tries the suffix on a made-up file name, "base" + suffix + an output extension, with the
    // same matcher that recognises maps. The suffix counts as a role only if a role is found and
    // exactly "base" remains in front of it.
    const MapRoles::Match match =
        MapRoles::match(QStringLiteral("base") + suffix + QLatin1Char('.') + OutputFormats::names().constFirst());
    return !match.role.isEmpty() && match.base.compare(QLatin1String("base"), Qt::CaseInsensitive) == 0;
}

QString readFormat(const QJsonValue &value, QString *format)
{
    // An empty return means success here and in readGpu(), and a key left out keeps the value the
    // caller's field already had.
    if (value.isUndefined())
        return QString();
    if (!OutputFormats::names().contains(value.toString()))
        return QStringLiteral("'format' must be one of %1").arg(OutputFormats::names().join(QStringLiteral(", ")));
    *format = value.toString();
    return QString();
}

// {"encoding": "bc7", "mips": true}: either may be left out.
QString readGpu(const QJsonValue &value, GpuTextureOptions *options)
{
    if (value.isUndefined())
        return QString();
    const QJsonObject object = value.toObject();
    // Needed besides the key check: toObject() turns a value of another type into an empty object,
    // in which no unknown key would be found.
    if (!value.isObject())
        return QStringLiteral("must be an object with 'encoding' and 'mips'");
    if (const QString stray = unknownKey(object, {QStringLiteral("encoding"), QStringLiteral("mips")}); !stray.isEmpty())
        return QStringLiteral("unknown key '%1' (encoding, mips)").arg(stray);
    const QJsonValue encoding = object.value(QStringLiteral("encoding"));
    if (!encoding.isUndefined()) {
        if (const Result parsed = GpuTextureOptions::parseEncoding(encoding.toString(), &options->encoding); !parsed)
            return QStringLiteral("'encoding': %1").arg(parsed.reason());
    }
    const QJsonValue mips = object.value(QStringLiteral("mips"));
    if (!mips.isUndefined() && !mips.isBool())
        return QStringLiteral("'mips' must be true or false");
    // The options arrive holding defaultGpu(), so each key replaces only its own part: {"mips":
    // false} keeps BC7 and drops the mipmaps.
    options->mips = mips.toBool(options->mips);
    return QString();
}

Result readPreset(const QByteArray &json, Preset *preset)
{
    // The name and the suffix become part of output file names: nothing that leaves the folder.
    // Anchored: '$' alone would let a trailing newline through.
    static const QRegularExpression nameForm(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9-]{0,63}")));
    static const QRegularExpression suffixForm(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,64}")));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull())
        return Result::failure(QStringLiteral("not valid JSON: %1 at byte %2")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset));
    const QJsonObject object = document.object();
    const QString stray = unknownKey(object, {QStringLiteral("name"), QStringLiteral("description"),
                                              QStringLiteral("documentation"), QStringLiteral("suffix"),
                                              QStringLiteral("import"), QStringLiteral("depth"),
                                              QStringLiteral("format"), QStringLiteral("gpu"),
                                              QStringLiteral("channels")});
    // A document whose top level is an array yields an empty object and thus no stray key, so its
    // type is tested separately and also picks the message.
    if (!document.isObject() || !stray.isEmpty())
        return Result::failure(document.isObject() ? QStringLiteral("unknown key '%1'").arg(stray)
                                                       : QStringLiteral("a preset must be a JSON object"));
    // Everything is collected in a local preset and copied out at the very end, so a failure
    // leaves the caller's preset untouched.
    Preset read;
    read.name = object.value(QStringLiteral("name")).toString();
    if (!nameForm.match(read.name).hasMatch())
        return Result::failure(QStringLiteral("'name' must be 1 to 64 lower-case letters, digits or '-'"));
    read.description = object.value(QStringLiteral("description")).toString();
    read.documentation = readDocumentation(object.value(QStringLiteral("documentation")));
    // The name must be checked before this, as it makes the default suffix: "gltf-orm" gives
    // "_gltf-orm". Given or derived, the suffix then goes through the same two checks.
    read.suffix = object.value(QStringLiteral("suffix")).toString(QStringLiteral("_") + read.name);
    if (!suffixForm.match(read.suffix).hasMatch())
        return Result::failure(QStringLiteral("'suffix' must be 1 to 64 letters, digits, '_', '.' or '-'"));
    if (suffixNamesRole(read.suffix))
        return Result::failure(QStringLiteral("the suffix '%1' names a role: maps named so would be taken for outputs "
                                              "and overwritten; give the preset another %2")
                                   .arg(read.suffix, object.contains(QStringLiteral("suffix")) ? QStringLiteral("suffix")
                                                                                                : QStringLiteral("name or a suffix")));
    read.import = object.value(QStringLiteral("import")).toString();
    const QJsonValue depth = object.value(QStringLiteral("depth"));
    if (!depth.isUndefined() && !(depth.isDouble() && (depth.toDouble() == 8 || depth.toDouble() == 16)))
        return Result::failure(QStringLiteral("'depth' must be 8 or 16"));
    read.depth = depth.toInt(8);
    if (const QString problem = readFormat(object.value(QStringLiteral("format")), &read.format); !problem.isEmpty())
        return Result::failure(problem);
    if (const QString problem = readGpu(object.value(QStringLiteral("gpu")), &read.gpu); !problem.isEmpty())
        return Result::failure(QStringLiteral("'gpu': %1").arg(problem));
    const QJsonObject channels = object.value(QStringLiteral("channels")).toObject();
    const QString strayChannel = unknownKey(channels, {QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("b"),
                                                       QStringLiteral("a")});
    if (!strayChannel.isEmpty())
        return Result::failure(QStringLiteral("unknown channel '%1' (r, g, b, a)").arg(strayChannel));
    // The mere presence of "a" makes the preset RGBA. Without it the fourth channel keeps its
    // initial state, no role and a fill of -1, which the role listings skip and assign() does not
    // visit.
    read.useAlpha = channels.contains(QStringLiteral("a"));
    for (int index = 0; index < (read.useAlpha ? 4 : 3); ++index) {
        const QString key = ChannelLetters::of(index);
        if (!channels.contains(key))
            return Result::failure(QStringLiteral("no channel '%1': a preset gives r, g and b, and a for RGBA").arg(key));
        const Result channel = readChannel(channels.value(key), &read.channels[size_t(index)]);
        if (!channel)
            return channel.prefixed(QStringLiteral("channel '%1': ").arg(key));
    }
    const QString repeated = repeatedRole(read.channels);
    if (!repeated.isEmpty())
        return Result::failure(QStringLiteral("role '%1' is taken more than once").arg(repeated));
    *preset = read;
    return Result();
}

} // namespace

Result Preset::parse(const QByteArray &json, const QString &origin, Preset *preset)
{
    return readPreset(json, preset).prefixed(QStringLiteral("'%1': ").arg(origin));
}

// Serves as the initial value of every preset's gpu member, so readGpu() starts from it and a
// preset without a 'gpu' key ends with it.
GpuTextureOptions Preset::defaultGpu()
{
    GpuTextureOptions options;
    options.encoding = GpuTextureOptions::Encoding::Bc7;
    options.mips = true;
    return options;
}

QString Preset::describeGpu() const
{
    // No block encoding holds 16 bits: such a preset's textures are written uncompressed.
    const GpuTextureOptions::Encoding encoding = depth == 16 ? GpuTextureOptions::Encoding::None : gpu.encodingAt(depth);
    return GpuTextureOptions::nameOf(encoding) + (gpu.mips ? QStringLiteral(" with mipmaps") : QString());
}

QStringList Preset::acceptedRoles() const
{
    // For r occlusion, g roughness with inverted smoothness and b metallic, this gives occlusion,
    // roughness, smoothness, metallic. No empty name gets in, which assign() depends on.
    QStringList roles;
    for (const PresetChannel &channel : channels) {
        if (!channel.role.isEmpty())
            roles += QStringList{channel.role} + channel.invertedFrom;
    }
    return roles;
}

QString Preset::channelHeading(int index) const
{
    const QString &role = channels[size_t(index)].role;
    // The width of -12 pads on the right to twelve characters so that listings line up; a longer
    // role is not cut. The index must be 0 to 3, as the array access does not check it.
    return QStringLiteral("  %1  %2").arg(ChannelLetters::of(index)).arg(role.isEmpty() ? QStringLiteral("(unused)") : role, -12);
}

QString Preset::describeRoles(const QString &prefix) const
{
    QStringList roles;
    for (const PresetChannel &channel : channels) {
        if (channel.role.isEmpty())
            continue;
        QString role = prefix + channel.role;
        if (!channel.invertedFrom.isEmpty())
            role += QStringLiteral(" (or %1%2)").arg(prefix, channel.invertedFrom.join(QStringLiteral(", ") + prefix));
        roles.append(role);
    }
    return roles.join(QStringLiteral(", "));
}

QString Preset::describeOptions() const
{
    return describeRoles(QStringLiteral("--"));
}

Result Preset::assign(const QHash<QString, SlotSource> &maps, PackRequest *request) const
{
    // All given roles are checked before the request is changed. Failures further down can come
    // after some channels are already filled, so the request is fit for use only when this returns
    // success.
    for (auto map = maps.cbegin(); map != maps.cend(); ++map) {
        if (!acceptedRoles().contains(map.key())) {
            return Result::failure(
                QStringLiteral("preset '%1' has no place for %2; it takes %3").arg(name, map.key(), describeRoles()));
        }
    }
    request->useAlpha = useAlpha;
    // Without alpha only the first three slots are written; the request's fourth slot keeps what
    // it held, with useAlpha set to false.
    for (size_t index = 0; index < (useAlpha ? 4u : 3u); ++index) {
        const PresetChannel &channel = channels[index];
        QStringList given;
        // A channel without a role puts an empty name in this list. It finds no map, because the
        // loop above has refused any key that acceptedRoles() does not list, and so the channel
        // falls through to its constant.
        for (const QString &role : QStringList{channel.role} + channel.invertedFrom) {
            if (maps.contains(role))
                given.append(role);
        }
        const QString letter = ChannelLetters::of(int(index));
        if (given.size() > 1) {
            return Result::failure(QStringLiteral("%1 go to channel %2 of preset '%3'; give only one")
                                       .arg(given.join(QStringLiteral(" and ")), letter, name));
        }
        // A fill of -1 marks a required channel. A fill of 0 is a real value, so a metallic
        // channel with default 0 is packed as constant 0 when no map is given.
        if (given.isEmpty() && channel.fill < 0) {
            const QString standIns = channel.invertedFrom.isEmpty()
                                         ? QString()
                                         : QStringLiteral(" (or %1)").arg(channel.invertedFrom.join(QStringLiteral(", ")));
            return Result::failure(
                QStringLiteral("preset '%1' needs a %2%3 map for channel %4").arg(name, channel.role, standIns, letter));
        }
        // Starts from a fresh source where no map is given, so nothing from an earlier assignment
        // stays in the slot beside the constant.
        request->sources[index] = given.isEmpty() ? SlotSource() : maps.value(given.first());
        if (given.isEmpty())
            request->sources[index].setConstant(channel.fill);
        // Set for every visited channel, which also clears an old value. Smoothness given for a
        // roughness channel yields true; roughness itself, or the constant, yields false, so a
        // default is written as the preset states it.
        request->inverted[index] = !given.isEmpty() && given.first() != channel.role;
    }
    request->preset = name;
    return Result();
}
