/*
 * Decodes one image and writes a description of it to m_out, as a single JSON object when --json
 * is set. The argument checks form a chain in which the first failure skips the later ones and
 * ends the command through stop. Decoding and describing come after that and report their errors
 * through failure.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "cli/ImageCheck.h"
#include "imageio/SourceImageReader.h"

#include <QTextStream>

using namespace CommandOptions;

int CommandLine::info(const QStringList &arguments)
{
    QCommandLineParser parser;
    const CommonOptions common = commandOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The image."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    parser.addOptions({json, maxMemoryOption()});
    Result read = parse(parser, common, arguments);
    if (read)
        read = checkArguments(parser, 1, QStringLiteral("info needs the file to describe"));
    if (read)
        read = readMaxMemory(parser);
    if (!read)
        return stop(read);
    const QString file = parser.positionalArguments().at(1);
    QImage image;
    if (const Result decoded = SourceImageReader::read(file, &image); !decoded)
        return failure(QStringLiteral("'%1': cannot be read: %2").arg(file, decoded.reason()));
    // Filled completely before the stream is touched, so a description that fails leaves nothing
    // half-printed on m_out.
    QString text;
    if (const Result described = ImageCheck::describe(image, ImageCheck::storedLayout(file), file, parser.isSet(json), &text);
        !described)
        return failure(described.reason());
    m_out << text;
    m_out.flush();
    return Success;
}
