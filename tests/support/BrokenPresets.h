#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A preset file that cannot be used, and the reason the program gives after the file's name.
struct BrokenPreset {
    const char *tag;
    QByteArray json;
    QString reason;
    // False where the file reads as a preset and only the library refuses it (a built-in's name).
    bool refusedByParser = true;
};

// The broken preset files every front end's tests refuse: the parser's, the command line's and
// the window's presets folder's.
class BrokenPresets
{
public:
    BrokenPresets() = delete;

    static QList<BrokenPreset> all();
};
