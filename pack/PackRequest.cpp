/*
 * Moves slot content between the window's form, ChannelState, and the request's form, SlotSource,
 * and reads the headers a request needs. Sources that hold their image in memory are never read
 * from disk here.
 */
#include "pack/PackRequest.h"

#include "core/TextureProcessor.h"
#include "imageio/SourceImageReader.h"

#include <QHash>

SlotSource SlotSource::of(const ChannelState &slot)
{
    SlotSource source;
    if (!slot.hasTexture || slot.image.isNull())
        return source;
    // The image makes needsDecoding() false, so the path serves only as a name.
    source.file = slot.filePath;
    source.image = slot.image;
    source.component = slot.sourceChannel;
    return source;
}

void SlotSource::fillSlot(ChannelState *slot, const QImage &decoded, int depth) const
{
    slot->filePath = file;
    slot->sourceChannel = component;
    slot->fromPackedTexture = false;
    slot->hasTexture = !isEmpty();
    // The two depths round separately: setFraction(0.5) gives 128 at 8 bits and 32768 at 16, while
    // setConstant(128) gives 32896 at 16.
    if (isConstant())
        slot->image = depth == 16 ? TextureProcessor::flatImage16(quint16(constant16())) : TextureProcessor::flatImage(uchar(constant));
    else
        slot->image = isInMemory() ? image : decoded;
}

SourceDescription SlotSource::described() const
{
    return description.isRead() ? description : SourceImageReader::describe(file);
}

void PackRequest::describeSources()
{
    QHash<QString, SourceDescription> described;
    // This pass comes first so that a header already read for a later slot also serves an earlier
    // slot with the same file.
    for (const SlotSource &source : sources) {
        if (source.needsDecoding() && source.description.isRead())
            described.insert(source.file, source.description);
    }
    for (SlotSource &source : sources) {
        if (!source.needsDecoding() || source.description.isRead())
            continue;
        auto known = described.constFind(source.file);
        if (known == described.constEnd())
            known = described.insert(source.file, source.described());
        source.description = *known;
    }
}
