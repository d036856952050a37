/*
 * Keeps the GPU texture choices in one options struct, mirrored in checkable actions and in the
 * settings. The constructor reads the settings and builds the actions once; addTo then puts those
 * same actions in a menu and checks the encoding in force at the given depth. Picking an encoding,
 * a quality or mipmaps updates the struct, then the settings, and signals last, so a listener
 * calling options() sees the new value. checkExport and formatText resolve the encoding by depth
 * before they judge or describe an export.
 */
#include "app/GpuTextureMenu.h"

#include "base/ByteSize.h"
#include "base/Settings.h"
#include "gputex/GpuContainer.h"
#include "imageio/ImageFormats.h"
#include "pack/PackRequest.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>

namespace {

using Encoding = GpuTextureOptions::Encoding;
using Quality = GpuTextureOptions::Quality;

// The constructor reads these keys and the handlers and setOptions write them; renaming one loses
// the choice a user has saved under it.
const char kEncodingKey[] = "gpuTexture/encoding";
const char kQualityKey[] = "gpuTexture/quality";
const char kMipsKey[] = "gpuTexture/mips";
const char kPreviewKey[] = "gpuTexture/previewEncoded";

} // namespace

GpuTextureMenu::GpuTextureMenu(QObject *parent)
    : QObject(parent)
    , m_encodings(new QActionGroup(this))
    , m_qualities(new QActionGroup(this))
    , m_mips(new QAction(tr("Mipmaps"), this))
    , m_previewEncoded(new QAction(tr("Preview as encoded"), this))
{
    // A setting that no longer reads keeps the default, as the command line's would.
    GpuTextureOptions::parseEncoding(Settings::value(QLatin1String(kEncodingKey)).toString(), &m_options.encoding);
    GpuTextureOptions::parseQuality(Settings::value(QLatin1String(kQualityKey)).toString(), &m_options.quality);
    // Unlike the two parsed settings above, this one is assigned whatever was read, so the
    // struct's own default for mips never counts here.
    m_options.mips = Settings::value(QLatin1String(kMipsKey)).toBool();

    // No encoding is checked here: which one is in force depends on the depth, which only addTo is
    // told.
    for (const auto &[text, encoding] : {std::pair{tr("BC1"), Encoding::Bc1}, std::pair{tr("BC3"), Encoding::Bc3},
                                         std::pair{tr("BC4 (red only)"), Encoding::Bc4},
                                         std::pair{tr("BC5 (red and green)"), Encoding::Bc5},
                                         std::pair{tr("BC7"), Encoding::Bc7},
                                         std::pair{tr("Uncompressed"), Encoding::None}}) {
        // The handlers listen to triggered, which setChecked does not emit, so addTo and
        // setOptions can move the check marks without storing or signalling a choice.
        connect(addChoice(m_encodings, text, int(encoding)), &QAction::triggered, this,
                [this, encoding = encoding] { chooseEncoding(encoding); });
    }
    for (const auto &[text, quality] : {std::pair{tr("Fast"), Quality::Fast}, std::pair{tr("Default"), Quality::Default},
                                        std::pair{tr("Best"), Quality::Best}}) {
        QAction *action = addChoice(m_qualities, text, int(quality));
        action->setChecked(quality == m_options.quality);
        connect(action, &QAction::triggered, this, [this, quality = quality] { chooseQuality(quality); });
    }
    m_mips->setObjectName(QStringLiteral("action_gpuMipmaps"));
    m_mips->setCheckable(true);
    m_mips->setChecked(m_options.mips);
    connect(m_mips, &QAction::triggered, this, [this](bool checked) {
        m_options.mips = checked;
        Settings::setValue(QLatin1String(kMipsKey), checked);
        emit optionsChanged();
    });
    m_previewEncoded->setObjectName(QStringLiteral("action_previewEncoded"));
    m_previewEncoded->setCheckable(true);
    m_previewEncoded->setChecked(Settings::value(QLatin1String(kPreviewKey)).toBool());
    // The preview switch is no part of the options an export is written with, so it has a signal
    // of its own and setOptions leaves it alone.
    connect(m_previewEncoded, &QAction::triggered, this, [this](bool checked) {
        Settings::setValue(QLatin1String(kPreviewKey), checked);
        emit previewToggled();
    });
}

// The group owns the action and, being exclusive by default, unchecks the others when one is
// picked. `value` is the enum as an int, which addTo and setOptions compare to find the action to
// check.
QAction *GpuTextureMenu::addChoice(QActionGroup *group, const QString &text, int value)
{
    auto *action = new QAction(text, group);
    action->setCheckable(true);
    action->setData(value);
    group->addAction(action);
    return action;
}

void GpuTextureMenu::addTo(QMenu *menu, int depth)
{
    // Only the check mark follows the depth; m_options.encoding stays as it was, so showing the
    // menu never turns a default into a choice.
    const int shown = int(m_options.encodingAt(depth));
    for (QAction *action : m_encodings->actions())
        action->setChecked(action->data().toInt() == shown);
    // The submenu belongs to `menu`, but the actions added to it stay owned by this object's side
    // and outlive it.
    QMenu *submenu = menu->addMenu(tr("GPU texture"));
    submenu->addSection(tr("Encoding of .dds and .ktx2 exports"));
    submenu->addActions(m_encodings->actions());
    submenu->addSeparator();
    submenu->addAction(m_mips);
    submenu->addSection(tr("Quality"));
    submenu->addActions(m_qualities->actions());
    submenu->addSeparator();
    submenu->addAction(m_previewEncoded);
}

GpuTextureOptions GpuTextureMenu::options() const
{
    return m_options;
}

void GpuTextureMenu::setOptions(const GpuTextureOptions &options)
{
    m_options = options;
    Settings::setValue(QLatin1String(kEncodingKey), GpuTextureOptions::nameOf(options.encoding));
    Settings::setValue(QLatin1String(kQualityKey), GpuTextureOptions::nameOf(options.quality));
    Settings::setValue(QLatin1String(kMipsKey), options.mips);
    m_mips->setChecked(options.mips);
    // The encoding's check mark is not set here; the next addTo sets it for its depth.
    for (QAction *action : m_qualities->actions())
        action->setChecked(action->data().toInt() == int(options.quality));
}

bool GpuTextureMenu::previewEncoded() const
{
    return m_previewEncoded->isChecked();
}

// Picking the entry already checked also triggers, so a default shown for the depth becomes the
// user's explicit choice.
void GpuTextureMenu::chooseEncoding(Encoding encoding)
{
    m_options.encoding = encoding;
    Settings::setValue(QLatin1String(kEncodingKey), GpuTextureOptions::nameOf(encoding));
    emit optionsChanged();
}

void GpuTextureMenu::chooseQuality(Quality quality)
{
    m_options.quality = quality;
    Settings::setValue(QLatin1String(kQualityKey), GpuTextureOptions::nameOf(quality));
    emit optionsChanged();
}

Result GpuTextureMenu::checkExport(const QString &path, const PackRequest &document) const
{
    if (!ImageFormats::isGpuTexture(path))
        return Result();
    const Encoding encoding = m_options.encodingAt(document.depth);
    if (document.depth == 16 && encoding != Encoding::None)
        return Result::failure(tr("%1 stores 8 bits per channel, and \"Export 16 bits per channel\" is on: choose "
                                  "\"Uncompressed\" under \"GPU texture\" in the preview's menu, or turn the 16 bits off.")
                                   .arg(encodingName(encoding)));
    static const QString kChannels[] = {tr("red"), tr("green"), tr("blue"), tr("alpha")};
    // Stored channels count from red, so the loop looks at those the encoding drops: with 1 stored
    // it checks green, blue and alpha, with 4 none. An empty or constant slot passes; the first
    // one holding a map is the one reported.
    const int stored = GpuTextureOptions::storedChannels(encoding);
    for (int index = stored; index < 4; ++index) {
        const SlotSource &source = document.sources[size_t(index)];
        if (source.isEmpty() || source.isConstant())
            continue;
        return Result::failure(tr("%1 stores %2 alone, and the %3 slot holds '%4': empty that slot, or choose another "
                                  "encoding under \"GPU texture\" in the preview's menu.")
                                   .arg(encodingName(encoding),
                                        stored == 1 ? tr("the red channel") : tr("the red and green channels"),
                                        kChannels[index], QFileInfo(source.file).fileName()));
    }
    return Result();
}

QString GpuTextureMenu::formatText(const QSize &size, int depth, const QString &lastExport) const
{
    const ImageFormat *exported = ImageFormats::ofPath(lastExport);
    // With no export yet, or a last one in a format without a GPU container, the size is worked
    // out for a .dds.
    const GpuContainer::Kind container =
        exported && exported->gpuContainer ? *exported->gpuContainer : GpuContainer::Kind::Dds;
    const qint64 bytes = GpuContainer::fileSize(container, size, depth, m_options);
    const Encoding encoding = m_options.encodingAt(depth);
    const QString name = encoding == Encoding::None ? (depth == 16 ? tr("RGBA16") : tr("RGBA8")) : encodingName(encoding);
    // For BC7 with mipmaps this reads "BC7 + mips, " and then the size; without them the second
    // part is empty.
    return tr("%1%2, %3").arg(name, m_options.mips ? tr(" + mips") : QString(), ByteSize::fileSize(bytes));
}

QString GpuTextureMenu::encodingName(Encoding encoding)
{
    return encoding == Encoding::None ? tr("Uncompressed") : GpuTextureOptions::nameOf(encoding).toUpper();
}
