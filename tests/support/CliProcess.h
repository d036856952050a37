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
// A wrapper that limits a run's address space to `megabytes`: enough for the program, far too
// little for what hostile inputs claim. The sanitizers reserve terabytes of address space, so
// under them there is no limit (empty), and the runs' messages and files are still checked.
QStringList memoryLimit(int megabytes);

} // namespace CliProcess
