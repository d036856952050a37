#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdio>
#include <string>

class QFile;

// What the program asks of the system, one implementation a system (Platform_posix.cpp,
// Platform_windows.cpp), chosen when it is built. Everything else is written once.
namespace Platform {

// What is at a path itself, a link not followed.
enum class EntryKind { None, Regular, Link, Folder, Fifo, Socket, Device };
EntryKind entryKind(const QString &path);

// The file a path names, however it is spelled: "device:inode", or the volume's serial and
// the file's index on Windows. Empty where nothing is there.
QString fileIdentity(const QString &path);

// A resolved path as the system compares names: as it is, or case-folded on Windows, where
// "Out.png" and "out.png" are one file.
QString comparedName(const QString &path);

// Opens a regular file for reading, without waiting on a FIFO and without a check another
// process could race; `notRegular` where the path names something else.
Result openForReading(const QString &path, QFile *file, const Result &notRegular);

// Everything written to the open file is on the disk.
Result flushToDisk(QFile &file);

// Puts `from` in the place of `target` in one step: readers see the old file or the new one,
// and where it fails the old file is left whole.
Result replaceFile(const QString &from, const QString &target);

// Why `path` cannot be a file this program writes: on Windows a device name, or a file
// marked read-only (its mark is the user's wish to keep it). Empty where it can.
QString refusedTarget(const QString &path);

// Zeroed memory for large images, page-aligned, or nullptr; freed by freeLarge with its size.
void *allocateLarge(std::size_t bytes);
void freeLarge(void *address, std::size_t bytes);

// The machine's physical memory, and the least of the limits the process runs under (0
// where the system says nothing or sets none).
qint64 physicalMemory();
qint64 processMemoryLimit();

bool isTerminal(std::FILE *stream);

// The names in `folder` whose bytes the system's encoding cannot decode: listings through
// the toolkit leave them out. Always empty where names are UTF-16.
QStringList undecodableNames(const QString &folder);

// A path as the system's own calls take it.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativePath = std::basic_string<NativeChar>;
NativePath nativePath(const QString &path);
// Removes a file; safe in a signal handler.
void removeFromHandler(const NativeChar *path);
// Calls `cleanup` when the process is asked to end (SIGTERM, SIGINT or SIGHUP; a console's
// Ctrl+C, Ctrl+Break or close on Windows), then ends it with status 128 + the signal. The
// cleanup runs in a signal handler: it may only do what is safe there.
void onTermination(void (*cleanup)());

// The command-line program's process settings: freed band-sized blocks kept, a closed pipe
// a failed write instead of the end of the process.
void prepareConsoleProcess();

} // namespace Platform
