#include "cli/SetCheck.h"

#include "cli/PackArguments.h"
#include "imageio/SourceImageReader.h"
#include "pack/Packer.h"

#include <QFileInfo>

namespace {

// In the words the pack uses for the same files.
Result checkHeader(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return Result::failure(QStringLiteral("'%1': no such file").arg(file));
    if (!info.isFile())
        return Result::failure(QStringLiteral("'%1': not a file").arg(file));
    if (!SourceImageReader::size(file).isValid())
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
        if (const Result header = checkHeader(source.file); !header)
            return header;
    }
    return Packer::checkLimits(request, PackArguments::remedies());
}
