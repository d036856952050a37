#pragma once

#include "base/MemoryBudget.h"
#include "base/Result.h"
#include "pack/PackRequest.h"
#include "pack/Packer.h"

#include <array>

// Reads the text forms of a pack's settings, shared by the command line and the batch
// manifest. A failure is a one-line reason naming the offending text.
class PackArguments
{
public:
    PackArguments() = delete;

    static constexpr int kMaxSide = MemoryBudget::kMaxSide;

    // "FILE" or "FILE:c" with c one of r, g, b, a, then for a floating-point file optionally
    // "@LOW..HIGH", the values mapped onto 0 and 65535 (whichever component is read); or "=V", a constant: V an integer from
    // 0 to 255, or a number with a decimal point from 0.0 to 1.0, rounded to the nearest level
    // (of 256, or of 65536 in a 16-bit texture).
    static Result parseSource(const QString &text, SlotSource *source);
    // "8" or "16": bits per channel of the output.
    static Result parseDepth(const QString &text, int *depth);
    // Channel letters such as "rg".
    static Result parseChannels(const QString &text, std::array<bool, 4> *channels);
    // "fast", "default" or "small": how a PNG output trades time for size.
    static Result parseCompression(const QString &text, PngWriter::Compression *compression);
    // "W" (square) or "WxH", each from 1 to kMaxSide.
    static Result parseSize(const QString &text, QSize *size);
    // A file name is used exactly as given or refused: one whose bytes the system's encoding
    // could not read would name another file. parseSource() and checkConsistent() apply it.
    static Result checkFileName(const QString &path);
    // What no single setting shows: alpha use without --alpha, an output with no
    // writer or one that cannot hold the depth, GPU options the output cannot take, a range
    // on a file that is not floating point, one file given two ranges, nothing to pack at
    // all, nothing to take the size from.
    static Result checkConsistent(const PackRequest &request);
    // How the command line says to get under the packer's limits.
    static const Packer::Remedies &remedies();
};
