#include "base/Platform.h"
#include "base/TemporaryFiles.h"
#include "base/Version.h"
#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <new>

int main(int argc, char *argv[])
{
    Platform::prepareConsoleProcess();
    TemporaryFiles::removeOnTermination();
    // A core application only: no display, no window system plug-in.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(Version::text));
    CommandLine::routeToolkitMessages();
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
