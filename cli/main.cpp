#include "base/Version.h"
#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A pack band by band frees and allocates the same few megabytes for every band: zlib's
// streams, the strips' output, the rows read. By default glibc hands such blocks back to
// the system as they are freed, and every page is faulted in and zeroed again for the next
// band, which made a 16384² pack take half as long again. Blocks under 16 MB now stay with
// the process; whole images still go back.
void keepBandSizedBlocks()
{
#ifdef __GLIBC__
    constexpr int kKeptBytes = 16 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    keepBandSizedBlocks();
    // A core application only: no display, no window system plug-in.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(Version::text));
    CommandLine::routeToolkitMessages();
#ifdef SIGPIPE
    // A reader that stops early (`--progress json | head`) ends what it reads, not the run:
    // writes to it fail, and the batch goes on to its outputs, record and report.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Memory that runs out where no job guards it (reading a manifest, planning a folder) is a
    // failure like any other, not an abort.
    try {
        return CommandLine(out, err).run(QCoreApplication::arguments());
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "vantrel-cli: not enough memory\n");
        return CommandLine::Failed;
    }
}
