/*
 * Refuses images that are damaged, larger than their file claimed or too big for memory. fits()
 * can judge a size before decoding; accept() judges the decoded image and ends with the same
 * fits().
 */
#include "imageio/DecodeBounds.h"

#include "base/MemoryBudget.h"
#include "imageio/SourceImageReader.h"

#include <algorithm>

int DecodeBounds::bytesPerPixel(QImage::Format format)
{
    // An 8-bit gray image counts as 4 bytes, a 64-bit one as 8; a 1-bit format, whose division
    // gives 0, also counts as 4.
    return std::max(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

Result DecodeBounds::fits(const QSize &size, qint64 needed)
{
    // An image of exactly the budget passes.
    if (needed > MemoryBudget::bytes())
        return Result::failure(QStringLiteral("a %1 x %2 image needs %3, more than the memory budget of %4")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(MemoryBudget::megabytes(needed), MemoryBudget::megabytes(MemoryBudget::bytes())));
    return SourceImageReader::withinSizeBound(size);
}

// Decoders hand back what they got of a truncated or corrupt file with a warning only;
// whatever a container held, the image used is never larger than its file claimed.
Result DecodeBounds::accept(const QImage &decoded, const QSize &claimed, const Result &undamaged, QImage *image)
{
    if (!undamaged)
        return undamaged;
    // One side too large is enough to refuse; a smaller image passes, and an invalid claim skips
    // the comparison.
    if (claimed.isValid() && (decoded.width() > claimed.width() || decoded.height() > claimed.height()))
        return Result::failure(QStringLiteral("decoded at %1 x %2 where the file claims %3 x %4")
                                   .arg(decoded.width())
                                   .arg(decoded.height())
                                   .arg(claimed.width())
                                   .arg(claimed.height()));
    // The caller's image is assigned only after this last check, so a refusal leaves it untouched.
    if (const Result fitting = fits(decoded.size(), MemoryBudget::imageBytes(decoded.size(), bytesPerPixel(decoded.format())));
        !fitting)
        return fitting;
    *image = decoded;
    return Result();
}
