/*
 * Joins Qt's image handler interface to the TGA decoder and row writer. Writing converts to direct
 * colour, then starts the writer, hands it the whole image and finishes it, stopping at the first
 * step that fails.
 */
#include "imageio/TgaHandler.h"

#include "imageio/TgaDecoder.h"
#include "imageio/TgaRowWriter.h"

#include <QIODevice>
#include <QImage>

bool TgaHandler::canRead() const
{
    if (!device() || !TgaDecoder::canDecode(device()))
        return false;
    setFormat("tga");
    return true;
}

bool TgaHandler::read(QImage *image)
{
    return TgaDecoder::decode(device(), image).ok();
}

// The image as one band, which a device that cannot seek takes too.
bool TgaHandler::write(const QImage &image)
{
    const QImage direct = RowWriter::directColour(image);
    std::unique_ptr<RowWriter> writer;
    return !direct.isNull() && TgaRowWriter::start(device(), RowLayout::of(direct), Progress(), &writer)
           && writer->write(direct) && writer->finish();
}
