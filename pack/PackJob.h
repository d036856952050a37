#pragma once

#include "pack/JobResult.h"
#include "pack/PackRequest.h"

// Packs one texture exactly as the desktop program exports it: the same slots, the
// same processor and the same atomic writer.
class PackJob
{
public:
    PackJob() = delete;

    static JobResult run(const PackRequest &request);
    // The bytes the pack will take at its peak, from the sources' headers alone; 0 if a
    // source's header cannot be read (the pack itself then says why).
    static qint64 estimateBytes(const PackRequest &request);
};
