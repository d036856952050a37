#pragma once

#include "base/Result.h"
#include "gputex/GpuTexture.h"

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Reads the top level of a .dds or .ktx2 texture as a source: ours and the common ones with
// BC1, BC3, BC4, BC5 or BC7 blocks, or 8- or 16-bit RGBA (a DDS also in BGRA order). The
// header is read on its own first, with every level checked against the file's length and its
// neighbours, so that a claimed size or a broken chain is refused before anything is allocated.
class GpuTextureReader
{
public:
    GpuTextureReader() = delete;

    // The text key under which a decoded image says what it was read from ("DDS, BC7, 7 levels").
    static constexpr char kContainerKey[] = "GPU texture";

    struct Header {
        QString container; // "DDS" or "KTX2"
        GpuTexture::Format format = GpuTexture::Format::Rgba8;
        bool bgra = false; // a DDS of 8-bit pixels in B, G, R, A order
        QSize size;
        int levels = 1;
        qint64 offset = 0; // where the top level starts
        qint64 storedBytes = 0; // what the file holds of it
        bool zstd = false;
        bool opaque = false; // the format stores no alpha: a GPU samples 1

        // "DDS, BC7, 7 levels".
        QString describe() const;
    };

    // Whether the device starts like a DDS file, or a KTX2 one (read from the device's start).
    static bool isDds(QIODevice *device);
    static bool isKtx2(QIODevice *device);
    static Result header(QIODevice *device, Header *header);
    // The top level, as Format_RGBA8888 (Format_RGBA64 for 16-bit RGBA), carrying kContainerKey.
    static Result read(QIODevice *device, const Header &header, QImage *image);
    // The most memory read() holds at once: the stored top level, what it inflates to and the
    // decoded image, as far as they live together.
    static qint64 heldBytes(const Header &header);
};
