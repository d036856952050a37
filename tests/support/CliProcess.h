#pragma once

#include <QString>
#include <QStringList>

// One run of the real vantrel-cli, with no display and no platform plug-in chosen.
struct CliRun
{
    int exitCode = -1; // -1: it crashed or did not finish
    QString out;
    QString err;
};

namespace CliProcess {

// Runs vantrel-cli with `arguments` in `folder`; `wrapper` (a command such as prlimit and
// its options) runs it, if given. A run that takes longer than `timeoutMs` is killed and
// counts as not finished.
CliRun run(const QStringList &arguments, const QString &folder, const QStringList &wrapper = {},
           int timeoutMs = 300000);

} // namespace CliProcess
