/*
 * Parses the texts that describe a pack (sources, depth, channels, compression and size) and
 * checks that a finished request makes sense. The parsers take one text each, write their result
 * only when the text is valid, and otherwise return a failure that quotes it. A source is either a
 * constant or a file name, from whose end a range and then a component letter are taken.
 * checkConsistent() looks at fields together and so has to run after they are filled in.
 */
#include "cli/PackArguments.h"

#include "cli/GpuArguments.h"
#include "pack/ChannelLetters.h"
#include "imageio/OutputFormats.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The decimal point alone decides the scale: =1 is one step of 255, while =1.0 is full scale.
Result parseConstant(const QString &text, SlotSource *source)
{
    static const QRegularExpression integer(QStringLiteral("^=(\\d{1,9})$"));
    // Digits are optional on both sides of the point, so =.5 and =1. are accepted; the bare =.
    // also fits and is refused separately below.
    static const QRegularExpression fraction(QStringLiteral("^=(\\d{0,9}\\.\\d{0,9})$"));
    const QRegularExpressionMatch whole = integer.match(text);
    const QRegularExpressionMatch part = fraction.match(text);
    const QString range = QStringLiteral("(=0 to =255, or =0.0 to =1.0)");
    if (!whole.hasMatch() && (!part.hasMatch() || part.captured(1) == QLatin1String(".")))
        return Result::failure(QStringLiteral("'%1' is not a constant %2").arg(text, range));
    // Both forms are brought to the 0 to 255 scale, so that one comparison covers the range: =1.5
    // gives 382.5 and is refused.
    const double value = whole.hasMatch() ? whole.captured(1).toDouble() : part.captured(1).toDouble() * 255.0;
    if (value > 255.0)
        return Result::failure(whole.hasMatch()
                                   ? QStringLiteral("'%1' is out of range: a whole number is from =0 to =255").arg(text)
                                   : QStringLiteral("'%1' is out of range: with a decimal point a constant is a "
                                                    "fraction from =0.0 to =1.0").arg(text));
    *source = SlotSource();
    // Set on a source that was just reset, so no file or range from before remains. =0.5 is 127.5
    // here and rounds to 128.
    source->setConstant(qRound(value));
    // A fraction is a share of the full scale, at 16 bits of 65535 (=0.5 is 32768).
    if (part.hasMatch())
        source->setFraction(part.captured(1).toDouble());
    return Result();
}

// A trailing "@LOW..HIGH": the values of a floating-point source that map onto 0 and 65535.
// Anything after the last '@' that holds ".." is read as a range, so a range that is not two
// finite numbers is refused rather than taken as part of the file's name.
Result takeRange(QString *text, FloatRange *range)
{
    // Neither side may hold a slash or another '@', which keeps the match within the last part of
    // a path. The low end stops at the first "..", so @0...5 means 0 to 0.5.
    static const QRegularExpression form(QStringLiteral("@([^@/\\\\]*?)\\.\\.([^@/\\\\]*)$"));
    const QRegularExpressionMatch match = form.match(*text);
    // Having no range is not an error: the text and `range` stay as they are.
    if (!match.hasMatch())
        return Result();
    bool lowRead = false;
    bool highRead = false;
    const FloatRange given{match.captured(1).toDouble(&lowRead), match.captured(2).toDouble(&highRead)};
    if (!lowRead || !highRead || !std::isfinite(given.low) || !std::isfinite(given.high))
        return Result::failure(QStringLiteral("'%1': a range is two finite numbers, LOW..HIGH").arg(*text));
    if (!given.isSet())
        return Result::failure(QStringLiteral("'%1': the range's low end must be below its high end").arg(*text));
    *range = given;
    // The text is shortened only once the range is accepted, so the messages above can quote it
    // whole. "height.exr@0..2.5" leaves "height.exr".
    text->truncate(match.capturedStart());
    return Result();
}

// A range maps a floating-point file, known by its content. A file whose header cannot be
// read is left to the pack, which says why.
Result checkRange(const SlotSource &source)
{
    // Without a range there is nothing to check, and the header is not read. A path that is not an
    // existing file is passed over here too.
    if (!source.range.isSet() || !QFileInfo(source.file).isFile())
        return Result();
    const SourceDescription header = source.described();
    // An invalid size means that the header could not be read.
    if (header.floatingPoint || !header.size.isValid())
        return Result();
    return Result::failure(QStringLiteral("'%1': a range (@LOW..HIGH) applies to floating-point sources only "
                                          "(OpenEXR, floating-point TIFF)").arg(source.file));
}

} // namespace

// The range is removed first, so it has to stand last: "height.exr:g@0..1" is understood, but in
// "height.exr@0..1:g" the high end would be "1:g", which is no number. On failure `source` keeps
// what it held.
Result PackArguments::parseSource(const QString &text, SlotSource *source)
{
    if (text.startsWith(QLatin1Char('=')))
        return parseConstant(text, source);
    QString rest = text;
    FloatRange range;
    if (const Result taken = takeRange(&rest, &range); !taken)
        return taken;
    // A colon with one letter after it names a component; "C:\maps\ao.png" has none.
    const bool hasComponent = rest.size() >= 3 && rest.at(rest.size() - 2) == QLatin1Char(':');
    // "ao.png:g" gives "ao.png". The minimum of three characters leaves at least one for the name.
    const QString file = hasComponent ? rest.left(rest.size() - 2) : rest;
    if (file.isEmpty())
        return Result::failure(QStringLiteral("'%1': no file name").arg(text));
    int component = 0;
    // The assignment inside the condition is intended: it runs only if there is a suffix, and
    // without one the component stays 0.
    if (hasComponent && (component = ChannelLetters::indexOf(rest.back())) < 0)
        return Result::failure(QStringLiteral("'%1': unknown component '%2' (use r, g, b or a)").arg(text, rest.back()));
    // Opening a name the system's encoding cannot hold would open another file, or none.
    if (const Result named = checkFileName(file); !named)
        return named;
    source->file = file;
    source->component = TextureChannel(component);
    source->range = range;
    return Result();
}

Result PackArguments::parseDepth(const QString &text, int *depth)
{
    // Compared as text, so "08" or "+8" is refused and toInt() below cannot fail.
    if (text != QLatin1String("8") && text != QLatin1String("16"))
        return Result::failure(QStringLiteral("'%1' is not 8 or 16").arg(text));
    *depth = text.toInt();
    return Result();
}

Result PackArguments::parseChannels(const QString &text, std::array<bool, 4> *channels)
{
    // Collected apart from the result, so an unknown letter halfway through changes nothing for
    // the caller. Empty text chooses no channel, and a repeated letter counts once.
    std::array<bool, 4> chosen = {};
    for (QChar letter : text) {
        const int index = ChannelLetters::indexOf(letter);
        if (index < 0)
            return Result::failure(QStringLiteral("'%1': unknown channel '%2' (use r, g, b or a)").arg(text, letter));
        chosen[index] = true;
    }
    *channels = chosen;
    return Result();
}

Result PackArguments::parseCompression(const QString &text, PngWriter::Compression *compression)
{
    static const QHash<QString, PngWriter::Compression> kNames = {
        {QStringLiteral("fast"), PngWriter::Compression::Fast},
        {QStringLiteral("default"), PngWriter::Compression::Default},
        {QStringLiteral("small"), PngWriter::Compression::Small}};
    // The names must match exactly, capitals included.
    const auto found = kNames.constFind(text);
    if (found == kNames.constEnd())
        return Result::failure(QStringLiteral("'%1' is not fast, default or small").arg(text));
    *compression = *found;
    return Result();
}

Result PackArguments::parseSize(const QString &text, QSize *size)
{
    // At most nine digits, so the largest value, 999999999, still fits an int and toInt() cannot
    // overflow before the range is tested.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})(?:x(\\d{1,9}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return Result::failure(QStringLiteral("'%1' is not a size (W or WxH)").arg(text));
    const int width = match.captured(1).toInt();
    // The second group is missing when only a width is given: "512" means 512 x 512, "512x256" is
    // taken as written.
    const int height = match.hasCaptured(2) ? match.captured(2).toInt() : width;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return Result::failure(QStringLiteral("'%1' is out of range (1 to %2)").arg(text).arg(kMaxSide));
    *size = QSize(width, height);
    return Result();
}

Result PackArguments::checkFileName(const QString &path)
{
    // Bytes not valid in the system's encoding arrive as U+FFFD: a file of that name would be
    // another one than the name given.
    if (path.contains(QChar::ReplacementCharacter))
        return Result::failure(QStringLiteral("'%1': the name is not valid in the system's encoding").arg(path));
    return Result();
}

// Stops at the first problem, so the order of the checks decides which message the user sees when
// there are several.
Result PackArguments::checkConsistent(const PackRequest &request)
{
    const int alpha = static_cast<int>(TextureChannel::Alpha);
    if (!request.useAlpha && !request.sources[alpha].isEmpty())
        return Result::failure(QStringLiteral("an alpha source needs RGBA output (--alpha, or yes in the alpha column)"));
    if (!request.useAlpha && request.inverted[alpha])
        return Result::failure(QStringLiteral("inverting alpha needs RGBA output (--alpha, or yes in the alpha column)"));
    if (request.output.isEmpty())
        return Result::failure(QStringLiteral("no output file given"));
    if (const Result named = checkFileName(request.output); !named)
        return named;
    // The depth goes along with the name, so the output is judged by both.
    if (const Result written = OutputFormats::check(request.output, request.depth); !written)
        return written;
    if (const Result gpu = GpuArguments::checkRequest(request); !gpu)
        return gpu;
    for (const SlotSource &source : request.sources) {
        if (const Result mapped = checkRange(source); !mapped)
            return mapped;
        // Compares the slots pairwise, as one file may feed several of them. A file with a range
        // in one slot and none in another is refused too.
        for (const SlotSource &other : request.sources) {
            if (!source.file.isEmpty() && source.file == other.file
                && (source.range.low != other.range.low || source.range.high != other.range.high))
                return Result::failure(QStringLiteral("'%1' is given two ranges; a file is read with one").arg(source.file));
        }
    }
    const auto has = [&](auto test) { return std::any_of(request.sources.begin(), request.sources.end(), test); };
    const bool anyFile = has([](const SlotSource &source) { return !source.file.isEmpty(); });
    const bool anyConstant = has([](const SlotSource &source) { return source.isConstant(); });
    // A file brings its own size, so only a request without any file needs one. With a size given,
    // constants alone or even no sources at all pass this check.
    if (!anyFile && !request.size.isValid())
        return Result::failure(anyConstant ? QStringLiteral("a constant has no size of its own: give --size (or a size cell)")
                                       : QStringLiteral("nothing to pack: give a source or a size"));
    return Result();
}

const Packer::Remedies &PackArguments::remedies()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The phrases begin with their own separator, ready to follow a message.
    static const Packer::Remedies words{QStringLiteral("; give --size"), QStringLiteral(" (see --max-memory)")};
    return words;
}
