#include "cli/PackArguments.h"

#include "pack/ChannelLetters.h"
#include "imageio/OutputFormats.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

Result parseConstant(const QString &text, SlotSource *source)
{
    static const QRegularExpression integer(QStringLiteral("^=(\\d{1,9})$"));
    static const QRegularExpression fraction(QStringLiteral("^=(\\d{0,9}\\.\\d{0,9})$"));
    const QRegularExpressionMatch whole = integer.match(text);
    const QRegularExpressionMatch part = fraction.match(text);
    const QString range = QStringLiteral("(=0 to =255, or =0.0 to =1.0)");
    if (!whole.hasMatch() && (!part.hasMatch() || part.captured(1) == QLatin1String(".")))
        return Result::failure(QStringLiteral("'%1' is not a constant %2").arg(text, range));
    const double value = whole.hasMatch() ? whole.captured(1).toDouble() : part.captured(1).toDouble() * 255.0;
    if (value > 255.0)
        return Result::failure(whole.hasMatch()
                                   ? QStringLiteral("'%1' is out of range: a whole number is from =0 to =255").arg(text)
                                   : QStringLiteral("'%1' is out of range: with a decimal point a constant is a "
                                                    "fraction from =0.0 to =1.0").arg(text));
    *source = SlotSource();
    source->constant = qRound(value);
    return Result();
}

} // namespace

Result PackArguments::parseSource(const QString &text, SlotSource *source)
{
    if (text.startsWith(QLatin1Char('=')))
        return parseConstant(text, source);
    // A colon with one letter after it names a component; "C:\maps\ao.png" has none.
    const bool hasComponent = text.size() >= 3 && text.at(text.size() - 2) == QLatin1Char(':');
    const QString file = hasComponent ? text.left(text.size() - 2) : text;
    if (file.isEmpty())
        return Result::failure(QStringLiteral("'%1': no file name").arg(text));
    int component = 0;
    if (hasComponent && (component = ChannelLetters::indexOf(text.back())) < 0)
        return Result::failure(QStringLiteral("'%1': unknown component '%2' (use r, g, b or a)").arg(text, text.back()));
    // Opening a name the system's encoding cannot hold would open another file, or none.
    if (const Result named = checkFileName(file); !named)
        return named;
    source->file = file;
    source->component = TextureChannel(component);
    return Result();
}

Result PackArguments::parseChannels(const QString &text, std::array<bool, 4> *channels)
{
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
    const auto found = kNames.constFind(text);
    if (found == kNames.constEnd())
        return Result::failure(QStringLiteral("'%1' is not fast, default or small").arg(text));
    *compression = *found;
    return Result();
}

Result PackArguments::parseSize(const QString &text, QSize *size)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})(?:x(\\d{1,9}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return Result::failure(QStringLiteral("'%1' is not a size (W or WxH)").arg(text));
    const int width = match.captured(1).toInt();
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
    if (!OutputFormats::isOutputPath(request.output))
        return Result::failure(QStringLiteral("'%1': no writer for this file type (use %2)").arg(request.output, OutputFormats::listed()));
    const auto has = [&](auto test) { return std::any_of(request.sources.begin(), request.sources.end(), test); };
    const bool anyFile = has([](const SlotSource &source) { return !source.file.isEmpty(); });
    const bool anyConstant = has([](const SlotSource &source) { return source.isConstant(); });
    if (!anyFile && !request.size.isValid())
        return Result::failure(anyConstant ? QStringLiteral("a constant has no size of its own: give --size (or a size cell)")
                                       : QStringLiteral("nothing to pack: give a source or a size"));
    return Result();
}
