// The preset reader on arbitrary bytes, then what a read preset does with maps; and the
// role of a file name made of the same bytes.
#include "pack/MapRoles.h"
#include "pack/Preset.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    MapRoles::match(QString::fromUtf8(bytes));
    Preset preset;
    if (!Preset::parse(bytes, QStringLiteral("fuzz.json"), &preset))
        return 0;
    // The name and suffix make output file names: only these characters, no path, no control
    // character, and no suffix that reads as a role word (its maps would be taken for outputs).
    static const QRegularExpression safe(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,64}")));
    const QString output = QStringLiteral("rock") + preset.suffix + QStringLiteral(".png");
    if (!safe.match(preset.name).hasMatch() || !safe.match(preset.suffix).hasMatch()
        || MapRoles::match(output).base.compare(QLatin1String("rock"), Qt::CaseInsensitive) == 0)
        __builtin_trap();
    QHash<QString, SlotSource> maps;
    for (const QString &role : MapRoles::roles()) {
        SlotSource source;
        source.file = role + QStringLiteral(".png");
        maps.insert(role, source);
        PackRequest request;
        preset.assign(maps, &request);
    }
    return 0;
}
