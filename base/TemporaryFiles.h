#pragma once

#include <QString>

// The temporary files a run has made and not yet committed or removed. Should the run be asked
// to end (SIGTERM from a scheduler or `timeout`, SIGINT, SIGHUP; a console's Ctrl+C, Ctrl+Break
// or close on Windows) before it could remove them itself, they are removed first and the
// process ends with status 128 + the signal: every target is left as it was.
namespace TemporaryFiles {

void add(const QString &path);
// The file was committed under its target's name, or removed.
void forget(const QString &path);

// Installed by the command-line program, whose runs schedulers stop.
void removeOnTermination();

} // namespace TemporaryFiles
