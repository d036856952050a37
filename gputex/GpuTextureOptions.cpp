/*
 * Translates between option values and the words that spell them, and checks that a set of options
 * makes sense together. Each named option has one table of words, and a shared lookup searches it
 * and lists its words in the error when nothing matches. Encoding and quality keep their tables in
 * functions because they are also searched the other way, from value to name. Parsing looks at one
 * option alone; conflicts between options, or with the pixel depth, are found by checkFor.
 */
#include "gputex/GpuTextureOptions.h"

#include <utility>
#include <vector>

namespace {

template <typename Value>
using Names = std::vector<std::pair<QString, Value>>;

// Joins the words in table order for the error text, as in 'box|kaiser'.
template <typename Value>
QString listed(const Names<Value> &names)
{
    QStringList all;
    for (const auto &[name, value] : names)
        all.append(name);
    return all.join(QLatin1Char('|'));
}

template <typename Value>
Result parseName(const Names<Value> &names, const QString &text, Value *value)
{
    // The match is exact and case-sensitive, so 'BC7' is refused where 'bc7' is taken. On failure
    // *value keeps what it held.
    for (const auto &[name, each] : names) {
        if (name == text) {
            *value = each;
            return Result();
        }
    }
    return Result::failure(QStringLiteral("'%1' is not one of %2").arg(text, listed(names)));
}

const Names<GpuTextureOptions::Encoding> &encodingNames()
{
    using E = GpuTextureOptions::Encoding;
    // Automatic has no entry, so it cannot be asked for by name; it is what remains when no
    // encoding is given. Adding it here would also put it in the list that error messages show.
    static const Names<E> kNames = {{QStringLiteral("bc1"), E::Bc1}, {QStringLiteral("bc3"), E::Bc3},
                                    {QStringLiteral("bc4"), E::Bc4}, {QStringLiteral("bc5"), E::Bc5},
                                    {QStringLiteral("bc7"), E::Bc7}, {QStringLiteral("none"), E::None}};
    return kNames;
}

} // namespace

GpuTextureOptions::Encoding GpuTextureOptions::encodingAt(int depth) const
{
    if (encoding != Encoding::Automatic)
        return encoding;
    // Block encodings here hold 8 bits per channel, so Automatic must fall back to None for 16-bit
    // textures rather than to BC7.
    return depth == 16 ? Encoding::None : Encoding::Bc7;
}

Result GpuTextureOptions::parseEncoding(const QString &text, Encoding *encoding)
{
    return parseName(encodingNames(), text, encoding);
}

int GpuTextureOptions::storedChannels(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Bc4:
        return 1;
    case Encoding::Bc5:
        return 2;
    default:
        return 4;
    }
}

QString GpuTextureOptions::nameOf(Encoding encoding)
{
    for (const auto &[name, each] : encodingNames()) {
        if (each == encoding)
            return name;
    }
    // Reached by Automatic, the one encoding missing from the table.
    return QStringLiteral("automatic");
}

namespace {

const Names<GpuTextureOptions::Quality> &qualityNames()
{
    static const Names<GpuTextureOptions::Quality> kNames = {{QStringLiteral("fast"), GpuTextureOptions::Quality::Fast},
                                                             {QStringLiteral("default"), GpuTextureOptions::Quality::Default},
                                                             {QStringLiteral("best"), GpuTextureOptions::Quality::Best}};
    return kNames;
}

} // namespace

Result GpuTextureOptions::parseQuality(const QString &text, Quality *quality)
{
    return parseName(qualityNames(), text, quality);
}

QString GpuTextureOptions::nameOf(Quality quality)
{
    // A linear search does for three entries; a value outside the table gives a null string.
    for (const auto &[name, each] : qualityNames()) {
        if (each == quality)
            return name;
    }
    return QString();
}

Result GpuTextureOptions::parseMipFilter(const QString &text, MipFilter *filter)
{
    // Local to this parser, since no nameOf needs the words back. The table is built on the first
    // call and kept.
    static const Names<MipFilter> kNames = {{QStringLiteral("box"), MipFilter::Box},
                                            {QStringLiteral("kaiser"), MipFilter::Kaiser}};
    return parseName(kNames, text, filter);
}

Result GpuTextureOptions::parseMipEdge(const QString &text, MipEdge *edge)
{
    static const Names<MipEdge> kNames = {{QStringLiteral("clamp"), MipEdge::Clamp},
                                          {QStringLiteral("wrap"), MipEdge::Wrap}};
    return parseName(kNames, text, edge);
}

Result GpuTextureOptions::parseDdsHeader(const QString &text, DdsHeader *header)
{
    static const Names<DdsHeader> kNames = {{QStringLiteral("legacy"), DdsHeader::Legacy},
                                            {QStringLiteral("dx10"), DdsHeader::Dx10}};
    return parseName(kNames, text, header);
}

Result GpuTextureOptions::parseSupercompression(const QString &text, Supercompression *supercompression)
{
    static const Names<Supercompression> kNames = {{QStringLiteral("none"), Supercompression::None},
                                                   {QStringLiteral("zstd"), Supercompression::Zstd}};
    return parseName(kNames, text, supercompression);
}

Result GpuTextureOptions::parseAlphaCoverage(const QString &text, int *reference)
{
    bool numeric = false;
    const int value = text.toInt(&numeric);
    // The range check also refuses -1, the value that stands for no alpha coverage, so text can
    // set a reference but cannot switch it off.
    if (!numeric || value < 0 || value > 255)
        return Result::failure(QStringLiteral("'%1' is not an alpha reference from 0 to 255").arg(text));
    *reference = value;
    return Result();
}

// Reports the first conflict it finds, depth before mipmaps, and changes nothing.
Result GpuTextureOptions::checkFor(const QString &path, int depth) const
{
    // Asks encodingAt rather than the raw field, so Automatic passes at 16 bits while an explicit
    // bc7 is refused.
    if (depth == 16 && encodingAt(depth) != Encoding::None)
        return Result::failure(QStringLiteral("'%1': %2 holds 8 bits per channel; 16 bits need --encoding none")
                                   .arg(path, nameOf(encodingAt(depth)).toUpper()));
    // A choice counts as made when it differs from its default: asking for the box filter without
    // mipmaps passes, asking for kaiser does not. For alpha coverage 0 is already a choice, hence
    // >= 0.
    if (!mips && (mipFilter != MipFilter::Box || mipEdge != MipEdge::Clamp || alphaCoverage >= 0))
        return Result::failure(QStringLiteral("'%1': --mip-filter, --mip-edge and --alpha-coverage need --mips").arg(path));
    return Result();
}
