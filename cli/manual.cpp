#include "base/Version.h"
#include "cli/ManualPage.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Prints vantrel-cli's manual page; the build installs what it prints.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-cli"));
    QTextStream(stdout) << ManualPage::render(QLatin1String(Version::text));
    return 0;
}
