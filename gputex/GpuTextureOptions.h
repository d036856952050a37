#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

// How a packed texture is written as a GPU-ready file: its block encoding, its mipmaps and its
// container's choices. Default-constructed, it is what a GPU texture gets with no option given.
struct GpuTextureOptions
{
    enum class Encoding { Automatic, None, Bc1, Bc3, Bc4, Bc5, Bc7 };
    enum class Quality { Fast, Default, Best };
    enum class MipFilter { Box, Kaiser };
    enum class MipEdge { Clamp, Wrap };
    enum class DdsHeader { Legacy, Dx10 };
    enum class Supercompression { None, Zstd };

    Encoding encoding = Encoding::Automatic; // BC7 at 8 bits, none at 16
    Quality quality = Quality::Default;
    bool mips = false;
    MipFilter mipFilter = MipFilter::Box;
    MipEdge mipEdge = MipEdge::Clamp;
    int alphaCoverage = -1; // 0 to 255: the alpha reference whose coverage each level keeps
    DdsHeader ddsHeader = DdsHeader::Legacy;
    Supercompression supercompression = Supercompression::None;

    bool operator==(const GpuTextureOptions &other) const
    {
        return encoding == other.encoding && quality == other.quality && mips == other.mips
               && mipFilter == other.mipFilter && mipEdge == other.mipEdge && alphaCoverage == other.alphaCoverage
               && ddsHeader == other.ddsHeader && supercompression == other.supercompression;
    }
    // Whether any option differs from what a GPU file gets by default.
    bool isDefault() const { return *this == GpuTextureOptions(); }
    // The encoding a texture of `depth` bits per channel is written with.
    Encoding encodingAt(int depth) const;

    // How many channels, from red, an encoding stores: 1 for BC4, 2 for BC5, else all four.
    static int storedChannels(Encoding encoding);
    // The option's names as the command line and presets spell them.
    static Result parseEncoding(const QString &text, Encoding *encoding);
    static Result parseQuality(const QString &text, Quality *quality);
    static Result parseMipFilter(const QString &text, MipFilter *filter);
    static Result parseMipEdge(const QString &text, MipEdge *edge);
    static Result parseDdsHeader(const QString &text, DdsHeader *header);
    static Result parseSupercompression(const QString &text, Supercompression *supercompression);
    static Result parseAlphaCoverage(const QString &text, int *reference);
    static QString nameOf(Encoding encoding);
    static QString nameOf(Quality quality);

    // What the options cannot do for an output of `depth` bits at `path`: a block encoding at
    // 16 bits, mipmap choices without mipmaps. Which containers take them is the table of
    // formats' to say.
    Result checkFor(const QString &path, int depth) const;
};
