/*
 * Opens a PNG to be read in bands: the chunk walk, the header and the size bound must all pass
 * before `reader` is set.
 */
#include "imageio/PngRowReader.h"

#include "imageio/SourceImageReader.h"

Result PngRowReader::open(std::unique_ptr<QFile> file, std::unique_ptr<RowReader> *reader)
{
    if (const Result whole = PngDecoder::truncation(file.get(), file->pos()); !whole)
        return whole;
    auto decoder = std::make_unique<PngDecoder>(file.get());
    if (const Result started = decoder->start(); !started)
        return started;
    if (const Result bound = SourceImageReader::withinSizeBound(decoder->size()); !bound)
        return bound;
    reader->reset(new PngRowReader(std::move(file), std::move(decoder)));
    return Result();
}

// The base takes size and format before `decoder` is moved from, so the colours must come from
// `m_decoder`, declared ahead of them. `m_file`, declared first, outlives the decoder that reads
// from it.
PngRowReader::PngRowReader(std::unique_ptr<QFile> file, std::unique_ptr<PngDecoder> decoder)
    : RowReader(decoder->size(), decoder->format()), m_file(std::move(file)), m_decoder(std::move(decoder)),
      m_colours(m_decoder->colours())
{
}

Result PngRowReader::readRows(int count, QImage *rows)
{
    if (!m_colours.isEmpty())
        rows->setColorTable(m_colours);
    return m_decoder->readRows(rows->bits(), rows->bytesPerLine(), count);
}
