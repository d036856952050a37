#pragma once

#include "base/MessageHandler.h"
#include "base/Result.h"

#include <QString>

// Collects what the toolkit's image decoders report on this thread while it lives: they
// hand back what they could read of a truncated or corrupt file and say so only in a
// warning. The warnings still reach the program's message sink.
class DecoderWarnings
{
public:
    // Fails with the first warning that reports a damaged file.
    Result undamaged() const;

private:
    MessageHandler::Collector m_collector;
};
