/*
 * Lists the presets of the library as blocks of text, with a blank line after each. The library is
 * first passed to readPresetFile along with the parsed options, so a preset file named there is
 * dealt with before the listing starts. Nothing is printed unless all the argument checks succeed.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "imageio/OutputFormats.h"
#include "pack/PresetLibrary.h"

#include <QTextStream>

using namespace CommandOptions;

namespace {

// A preset as `presets` lists it: its channels, its output and the documentation it follows.
QString describePreset(const Preset &preset)
{
    QStringList lines{QStringLiteral("%1: %2").arg(preset.name, preset.description)};
    for (int index = 0; index < (preset.useAlpha ? 4 : 3); ++index) {
        const PresetChannel &channel = preset.channels[size_t(index)];
        QStringList parts;
        // A negative fill marks a channel that has no default and must be given a map. With one
        // inverted source X, a fill of 255 gives "or X, inverted; default 255" and a fill of -1
        // gives "or X, inverted; required".
        if (!channel.invertedFrom.isEmpty())
            parts.append(QStringLiteral("or %1, inverted").arg(channel.invertedFrom.join(QStringLiteral(", "))));
        parts.append(channel.fill < 0 ? QStringLiteral("required") : QStringLiteral("default %1").arg(channel.fill));
        lines.append(preset.channelHeading(index) + QStringLiteral("  ") + parts.join(QStringLiteral("; ")));
    }
    // The three-string arg fills %1 to %3 in one pass, and the second call puts the number into
    // the remaining %4. A preset without a format of its own shows the first name OutputFormats
    // lists.
    lines.append(QStringLiteral("  output  <base>%1.%2, %3, %4 bits per channel")
                     .arg(preset.suffix, preset.format.isEmpty() ? OutputFormats::names().constFirst() : preset.format,
                          preset.useAlpha ? QStringLiteral("RGBA") : QStringLiteral("RGB"))
                     .arg(preset.depth));
    if (!preset.import.isEmpty())
        lines.append(QStringLiteral("  import  %1").arg(preset.import));
    if (!preset.documentation.isEmpty())
        lines.append(QStringLiteral("  follows %1").arg(preset.documentation));
    lines.append(QStringLiteral("  gpu     %1 in .dds and .ktx2").arg(preset.describeGpu()));
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

} // namespace

int CommandLine::presets(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common = commandOptions(parser);
    parser.addOption(presetFileOption());
    PresetLibrary library;
    Result read = parse(parser, common, arguments);
    if (read)
        read = checkArguments(parser, 0, QString());
    if (read)
        read = readPresetFile(parser, &library);
    if (!read)
        return stop(read);
    for (const Preset &preset : library.presets())
        m_out << describePreset(preset);
    m_out.flush();
    return Success;
}
