#include "imageio/TgaRowReader.h"

#include "imageio/SourceImageReader.h"

namespace {

// A whole read hands a file our decoder refuses to the toolkit, which reads no TGA ours
// refuses: its failure carries these words.
Result refused(const Result &decoded)
{
    return decoded.prefixed(QStringLiteral("Not a TGA image Vantrel can read: "));
}

} // namespace

Result TgaRowReader::open(std::unique_ptr<QFile> file, std::unique_ptr<RowReader> *reader)
{
    auto decoder = std::make_unique<TgaDecoder>(file.get());
    if (const Result bound = SourceImageReader::withinSizeBound(TgaDecoder::size(file.get())); !bound)
        return bound;
    if (const Result started = decoder->start(); !started)
        return refused(started);
    reader->reset(new TgaRowReader(std::move(file), std::move(decoder)));
    return Result();
}

TgaRowReader::TgaRowReader(std::unique_ptr<QFile> file, std::unique_ptr<TgaDecoder> decoder)
    : RowReader(decoder->size(), decoder->format()), m_file(std::move(file)), m_decoder(std::move(decoder))
{
}

Result TgaRowReader::readRows(int count, QImage *rows)
{
    if (!m_decoder->startsAtBottom())
        return refused(m_decoder->readRows(rows->bits(), rows->bytesPerLine(), count));
    // The band's last row is the first of them in the file.
    if (!m_decoder->seekRow(size().height() - rowsRead() - count))
        return refused(Result::failure(QStringLiteral("Truncated TGA file: shorter than its header promises")));
    return refused(m_decoder->readRows(rows->scanLine(count - 1), -rows->bytesPerLine(), count));
}
