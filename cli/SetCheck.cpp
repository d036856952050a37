/*
 * Judges a request in two steps: each named source in slot order, then the planned texture as a
 * whole. The first failure is returned, so PackPlan sees only requests whose named sources have
 * readable headers.
 */
#include "cli/SetCheck.h"

#include "cli/PackArguments.h"
#include "pack/PackPlan.h"

#include <QFileInfo>

namespace {

// In the words the pack uses for the same files.
Result checkHeader(const SlotSource &source)
{
    const QString &file = source.file;
    const QFileInfo info(file);
    // QFileInfo follows links, so a link whose target is gone ends here too.
    if (!info.exists())
        return Result::failure(QStringLiteral("'%1': no such file").arg(file));
    if (!info.isFile())
        return Result::failure(QStringLiteral("'%1': not a file").arg(file));
    const SourceDescription description = source.described();
    if (!description.size.isValid())
        return Result::failure(QStringLiteral("'%1': not an image Vantrel can read: no image header a reader understands")
                                   .arg(file));
    return Result();
}

} // namespace

Result SetCheck::beforeReading(const PackRequest &request)
{
    for (const SlotSource &source : request.sources) {
        if (source.file.isEmpty())
            continue;
        if (const Result header = checkHeader(source); !header)
            return header;
    }
    return PackPlan::of(request, PackArguments::remedies()).fits;
}
