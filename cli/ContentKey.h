#pragma once

#include "pack/PackRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct Preset;

// What a source file held when it was read: its size and the SHA-256 of its bytes.
struct InputDigest
{
    QString path;
    qint64 size = -1;
    QByteArray sha256; // hex; empty when the file could not be read
    QString error; // why it could not be read
};

// The key of a packed output: a SHA-256 over everything its bytes depend on — the contents
// of its sources (not their names or times, which copies and checkouts do not keep), the
// preset's channel layout, every option and the program's version. Equal keys mean the
// same bytes would be written again.
namespace ContentKey {

// Reads and hashes one file; only regular files are opened, so a FIFO cannot block.
InputDigest digestFile(const QString &path);
// The request's distinct source files, in slot order, each read once.
QList<InputDigest> digestInputs(const PackRequest &request);
// A preset's channel layout and output naming, in one fixed form; its description and
// documentation do not change what is written, and stay out.
QByteArray presetContent(const Preset &preset);
// The key, as hex, or empty when a source could not be read (nothing then matches it).
QByteArray of(const PackRequest &request, const QList<InputDigest> &inputs, const QByteArray &presetContent,
              const QString &version);

} // namespace ContentKey
