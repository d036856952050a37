/*
 * Checks that a packed file holds what its sources would pack into today. The verify command sets
 * m_verifying and runs the ordinary pack path, which reads the flag to change its options,
 * argument count and output handling, and which ends in verifyPack instead of writing. There the
 * sources are packed into memory and compared with the decoded file, from the cheap checks of
 * depth and size to the pixels.
 */
#include "cli/CommandLine.h"
#include "cli/CommandOptions.h"

#include "cli/ImageCheck.h"
#include "cli/PackArguments.h"
#include "imageio/SourceImageReader.h"
#include "pack/ChannelLetters.h"
#include "pack/Packer.h"

#include <QTextStream>

using namespace CommandOptions;

// verify PACKED [--tolerance N] and the sources as pack takes them: parsed as pack parses
// them, with the packed file and the tolerance besides.
int CommandLine::verify(const QStringList &arguments)
{
    // Must be set before pack is called, since the parser's options already depend on it.
    m_verifying = true;
    return pack(arguments);
}

CommonOptions CommandLine::packOptions(QCommandLineParser &parser) const
{
    const CommonOptions common = commandOptions(parser);
    if (!m_verifying)
        return common;
    parser.addPositionalArgument(QStringLiteral("PACKED"), QStringLiteral("The packed file to check."));
    parser.addOption(valueOption(QStringLiteral("tolerance"),
                                 QStringLiteral("Largest difference taken as equal, in levels of the depth (default 0)."),
                                 QStringLiteral("N")));
    return common;
}

// Leaves *tolerance untouched when the option is absent, so the caller's starting value of 0
// stands. The limit is the highest level of the depth: 300 is accepted at 16 bits and refused at
// 8.
Result CommandLine::readTolerance(const QCommandLineParser &parser, int depth, int *tolerance)
{
    if (!parser.isSet(QStringLiteral("tolerance")))
        return Result();
    const int largest = depth == 16 ? 65535 : 255;
    bool numeric = false;
    const QString text = parser.value(QStringLiteral("tolerance"));
    *tolerance = text.toInt(&numeric);
    // toInt returns 0 for text that is no number, which would pass the range test alone; numeric
    // is what refuses it.
    if (numeric && *tolerance >= 0 && *tolerance <= largest)
        return Result();
    return Result::failure(QStringLiteral("--tolerance: '%1' is not a number from 0 to %2").arg(text).arg(largest));
}

int CommandLine::verifyPack(const QString &target, const PackRequest &request, int tolerance)
{
    QImage held;
    if (const Result read = SourceImageReader::read(target, &held); !read)
        return failure(QStringLiteral("'%1': cannot be read: %2").arg(target, read.reason()));
    // Levels of different depths cannot be compared directly, so a mismatch ends the check before
    // anything is packed.
    if (ImageCheck::bitsOf(held) != request.depth)
        return failure(QStringLiteral("'%1' holds %2 bits per channel; the sources pack into %3 (see --depth)")
                           .arg(target)
                           .arg(ImageCheck::bitsOf(held))
                           .arg(request.depth));
    if (const Result fits = Packer::checkLimits(request, PackArguments::remedies()); !fits)
        return failure(fits.reason());
    QImage expected;
    const JobResult packed = JobResult::guarded([&] {
        // Packer::pack gives a plain Result, while guarded works with a JobResult, so the one is
        // wrapped in the other.
        JobResult job;
        job.result = Packer::pack(request, &expected);
        return job;
    });
    if (!packed.ok())
        return failure(packed.result.reason());
    // Settled before the comparison, which sets the pixels of the two images against each other.
    if (expected.size() != held.size())
        return failure(QStringLiteral("'%1' is %2 x %3; packing the sources gives %4 x %5")
                           .arg(target)
                           .arg(held.width())
                           .arg(held.height())
                           .arg(expected.width())
                           .arg(expected.height()));
    QList<ImageCheck::Difference> differences;
    if (const Result compared = ImageCheck::compare(expected, held, request.depth, tolerance, &differences); !compared)
        return failure(compared.reason());
    for (const ImageCheck::Difference &difference : differences)
        m_err << QStringLiteral("'%1': channel %2: %3 pixels differ by more than %4, by up to %5")
                     .arg(target)
                     .arg(ChannelLetters::of(difference.channel))
                     .arg(difference.pixels)
                     .arg(tolerance)
                     .arg(difference.largest)
              << '\n';
    m_err.flush();
    // A match is silent unless verbose output is on; the exit code carries the answer either way.
    if (m_verbose && differences.isEmpty())
        m_out << QStringLiteral("'%1' holds what the sources pack into").arg(target) << '\n';
    m_out.flush();
    return differences.isEmpty() ? Success : Failed;
}
