#include "pack/PackPlan.h"

#include "base/MemoryBudget.h"
#include "core/TextureProcessor.h"
#include "imageio/ImageFormats.h"
#include "pack/ChannelLetters.h"
#include "pack/StripPacker.h"

#include <QHash>

#include <algorithm>

namespace {

// A source with a size of its own, and the bytes decoding it takes (0 if not known).
struct Claim {
    QSize size;
    qint64 decodedBytes = 0;
};

// The sources of a request that have a size of their own (files by what their descriptions
// claim, images in memory by theirs), by name.
QHash<QString, Claim> claimsOf(const PackRequest &request)
{
    QHash<QString, Claim> claims;
    for (int index = 0; index < 4; ++index) {
        const SlotSource &source = request.sources[size_t(index)];
        if (source.isInMemory()) {
            claims.insert(source.file.isEmpty() ? QStringLiteral("the %1 slot's image").arg(ChannelLetters::of(index))
                                                : source.file,
                          {source.image.size(), 0});
        } else if (!source.file.isEmpty() && !claims.contains(source.file)) {
            const SourceDescription description = source.described();
            claims.insert(source.file, {description.size, description.decodedBytes});
        }
    }
    return claims;
}

QSize outputFor(const PackRequest &request, const QHash<QString, Claim> &claims)
{
    if (request.size.isValid())
        return request.size;
    QSize size(0, 0);
    for (const Claim &each : claims)
        size = size.expandedTo(each.size);
    return size;
}

bool overSide(const QSize &size)
{
    return size.width() > MemoryBudget::kMaxSide || size.height() > MemoryBudget::kMaxSide;
}

// The sources that make an output too wide or too high, to name them.
QString oversizedSources(const QHash<QString, Claim> &claims)
{
    QStringList named;
    for (auto each = claims.cbegin(); each != claims.cend(); ++each) {
        if (overSide(each->size))
            named.append(QStringLiteral("'%1' (%2 x %3)").arg(each.key()).arg(each->size.width()).arg(each->size.height()));
    }
    named.sort();
    return named.join(QStringLiteral(", "));
}

// Each file counts at what it decodes to (its format, depth and channels), each image in
// memory at four bytes a pixel; an output's format adds what its writer holds (a GPU texture
// its mipmaps and encoded levels).
qint64 neededBytes(const PackRequest &request, const QHash<QString, Claim> &claims, const QSize &output)
{
    qint64 bytes = MemoryBudget::packBytes(output, request.depth);
    for (const Claim &each : claims) {
        bytes += each.decodedBytes > 0 ? each.decodedBytes : MemoryBudget::imageBytes(each.size, 4);
        if (request.depth == 16)
            bytes += TextureProcessor::scalingBytes16(each.size, output);
    }
    if (const ImageFormat *format = ImageFormats::ofPath(request.output); format && format->workingBytes)
        bytes += format->workingBytes(output, request.depth, WriteOptions{request.compression, request.gpu});
    return bytes;
}

} // namespace

PackPlan PackPlan::of(const PackRequest &request, const Remedies &remedies)
{
    const QHash<QString, Claim> claims = claimsOf(request);
    PackPlan plan;
    plan.output = outputFor(request, claims);
    plan.whole = StripPacker::wholeOnly(request, plan.output);
    qint64 needed = neededBytes(request, claims, plan.output);
    if (plan.whole.isEmpty()) {
        // Bands save nothing where one band reads about all of a source (a small texture, or
        // one shrunk from a far larger source): such a pack goes whole.
        const qint64 inBands = StripPacker::neededBytes(request, plan.output);
        if (inBands < needed)
            needed = inBands;
        else
            plan.whole = QStringLiteral("its bands would take as much memory");
    }
    const bool allClaimed = std::all_of(claims.cbegin(), claims.cend(), [](const Claim &each) { return each.size.isValid(); });
    plan.bytes = allClaimed ? needed : 0;
    if (overSide(plan.output))
        plan.fits = Result::failure(QStringLiteral("%1 make a %2 x %3 texture, over the largest of %4 x %4%5")
                                        .arg(oversizedSources(claims))
                                        .arg(plan.output.width())
                                        .arg(plan.output.height())
                                        .arg(MemoryBudget::kMaxSide)
                                        .arg(remedies.size));
    else if (needed > MemoryBudget::bytes())
        plan.fits = Result::failure(QStringLiteral("%1: it needs %2, more than the memory budget of %3%4")
                                        .arg(notEnoughMemory(plan.output), MemoryBudget::megabytes(needed),
                                             MemoryBudget::megabytes(MemoryBudget::bytes()), remedies.memory));
    return plan;
}

QString PackPlan::notEnoughMemory(const QSize &size)
{
    return QStringLiteral("not enough memory for a %1 x %2 texture").arg(size.width()).arg(size.height());
}
