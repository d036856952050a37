#pragma once

#include "base/Result.h"
#include "pack/PackRequest.h"

#include <QSize>
#include <QString>

// What a pack will make and take, from its sources' descriptions alone (read where a slot has
// none yet), before anything is decoded: the output's size, whether it goes band by band
// (StripPacker) or whole, the bytes it needs at its peak on that path, and whether it is refused, an output over MemoryBudget::kMaxSide or a pack over the memory
// budget. The dry run, the batch's memory gate, the size and memory limits and the pack
// itself all take it from here.
struct PackPlan
{
    // How a front end tells its user to get under a limit, in its own words: added to the
    // refusal as it stands ("; give --size", " (see --max-memory)"); empty adds nothing.
    struct Remedies {
        QString size;
        QString memory;
    };

    QSize output; // the document's size, else the largest width and height its sources claim
    qint64 bytes = 0; // the bytes the pack takes at its peak; 0 if a source's header cannot be read
    Result fits; // done, or why the pack is refused before decoding
    QString whole; // why the pack holds its sources and texture whole; empty: it goes band by band

    static PackPlan of(const PackRequest &request, const Remedies &remedies = {});
    // Said where a texture of `size` cannot be had.
    static QString notEnoughMemory(const QSize &size);
};
