/*
 * Words the chosen layout for the window, from the preset's channels or, without a preset, from
 * fixed roles by file name. role() is the base that the tool tips and the channel list build on,
 * while thumbnailWord() makes a shorter form for emptyThumbnail() to draw. Channels are indexes
 * from 0 to 3, used unchecked.
 */
#include "app/LayoutHints.h"

#include "pack/ChannelLetters.h"
#include "pack/Preset.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("LayoutHints", text);
}

// Where drops go by file name (DropLayout), in channel order.
QString byFileName(int channel)
{
    const char *const roles[] = {"occlusion", "roughness", "metallic", "height, opacity or mask"};
    return tr(roles[channel]);
}

const PresetChannel &channelOf(const Preset &preset, int channel)
{
    return preset.channels[size_t(channel)];
}

} // namespace

QString LayoutHints::role(const Preset *preset, int channel)
{
    if (!preset)
        return byFileName(channel);
    const PresetChannel &held = channelOf(*preset, channel);
    if (held.role.isEmpty())
        return tr("unused");
    if (held.invertedFrom.isEmpty())
        return held.role;
    return tr("%1 (or %2, inverted)").arg(held.role, held.invertedFrom.join(tr(" or ")));
}

QString LayoutHints::thumbnailWord(const Preset *preset, int channel)
{
    // Cut at the first comma to fit a thumbnail: "height, opacity or mask" becomes "height", and
    // roles without a comma stay whole.
    if (!preset)
        return byFileName(channel).section(QLatin1Char(','), 0, 0);
    const QString &held = channelOf(*preset, channel).role;
    return held.isEmpty() ? tr("unused") : held;
}

QString LayoutHints::slotHint(const Preset *preset, int channel)
{
    if (!preset)
        return tr("Layout by file name: a map named for %1 dropped on the preview goes here").arg(role(preset, channel));
    const PresetChannel &held = channelOf(*preset, channel);
    QString hint = held.role.isEmpty() ? tr("Layout %1: unused").arg(preset->name)
                                       : tr("Layout %1: %2 goes here").arg(preset->name, role(preset, channel));
    // A negative fill means the channel has no default; 0 is a real value and is shown.
    if (held.fill >= 0)
        hint += tr("; %1 when no map is given").arg(held.fill);
    return hint;
}

QString LayoutHints::statusText(const Preset *preset)
{
    return preset ? tr("Layout: %1").arg(preset->name) : tr("Layout: by file name");
}

QString LayoutHints::channelList(const Preset *preset)
{
    QStringList lines;
    if (preset && !preset->description.isEmpty())
        lines.append(preset->description);
    // Alpha is left out only for a preset that does not use it; the layout by file name lists all
    // four.
    const int channels = preset && !preset->useAlpha ? 3 : 4;
    for (int channel = 0; channel < channels; ++channel) {
        QString line = QStringLiteral("%1: %2").arg(QString(ChannelLetters::of(channel).toUpper()), role(preset, channel));
        if (preset && channelOf(*preset, channel).fill >= 0)
            line += tr(" (default %1)").arg(channelOf(*preset, channel).fill);
        lines.append(line);
    }
    lines.append(tr("Right-click the preview (or Shift+F10) to choose another layout; it applies to the maps "
                    "loaded and to later drops."));
    return lines.join(QLatin1Char('\n'));
}

QImage LayoutHints::emptyThumbnail(const QImage &plane, const QString &word)
{
    // Drawing goes to a converted copy, so the caller's plane stays as it was.
    QImage picture = plane.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull() || word.isEmpty())
        return picture;
    // The middle pixel stands for the whole ground, which suits a plane of one shade; below 128
    // the text is light, otherwise dark.
    const bool darkGround = qGray(picture.pixel(picture.width() / 2, picture.height() / 2)) < 128;
    QPainter painter(&picture);
    QFont font = painter.font();
    // Starts at a quarter of the height, 16 pixels for a picture 64 high, and never below 8. A
    // word still too wide at 8 is elided below; the 4 pixels taken off the width are the 2 left
    // free on each side.
    font.setPixelSize(std::max(8, picture.height() / 4));
    QFontMetrics metrics(font);
    // The word fills the width the thumbnail has, smaller if it must.
    while (font.pixelSize() > 8 && metrics.horizontalAdvance(word) > picture.width() - 4) {
        font.setPixelSize(font.pixelSize() - 1);
        metrics = QFontMetrics(font);
    }
    painter.setFont(font);
    painter.setPen(darkGround ? QColor(235, 235, 235) : QColor(30, 30, 30));
    painter.drawText(picture.rect().adjusted(2, 0, -2, 0), Qt::AlignCenter,
                     metrics.elidedText(word, Qt::ElideRight, picture.width() - 4));
    return picture;
}
