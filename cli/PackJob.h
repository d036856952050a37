#pragma once

#include "JobResult.h"
#include "PackRequest.h"

// Packs one texture exactly as the desktop program exports it: the same slots, the
// same processor and the same atomic writer.
class PackJob
{
public:
    PackJob() = delete;

    static JobResult run(const PackRequest &request);
};
