#pragma once

#include "base/Result.h"
#include "pack/PackRequest.h"

#include <QList>
#include <QString>

// One set of a batch manifest: its line in the file and either a request or the
// reason the row cannot be packed.
struct ManifestRow
{
    int line = 0;
    PackRequest request;
    QString error;
};

// Reads a batch manifest: CSV with the header row out,r,g,b,a,alpha,invert,size and
// optionally depth, one texture per row. Empty cells mean no source, RGB, no inversion, the
// largest source's size, the depth given to read(); relative paths are relative to the
// manifest's folder. A bad row becomes a row with an error; only an unreadable file or a
// wrong header fails the whole manifest.
class Manifest
{
public:
    Manifest() = delete;

    static Result read(const QString &path, QList<ManifestRow> *rows, int depth = 8);
    // As read, from the manifest's bytes; `path` names it in messages and its folder
    // resolves relative paths.
    static Result parse(const QByteArray &bytes, const QString &path, QList<ManifestRow> *rows, int depth = 8);
};
